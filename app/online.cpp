#include "app/online.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/desktop/curlhttp.h"
#include "platform/replay.h"

namespace vexil {

std::unique_ptr<plat::OnlineClient> startOnline(const Options& o,
                                                const std::filesystem::path& documents) {
  if (o.online.empty()) return nullptr;
  auto client = std::make_unique<plat::OnlineClient>(
      plat::OnlineClient::Config{.url = o.online, .documents = documents},
      std::make_unique<plat::CurlHttp>());
  // For the tests of a kill: VEXIL_TEST_ONLINE_KILL=MOMENT ends the process there at once, as
  // a kill -9 would, with nothing flushed.
  if (const char* at = std::getenv("VEXIL_TEST_ONLINE_KILL"); at && *at)
    client->fault = [at = std::string(at)](const std::string& moment) {
      if (moment == at) std::_Exit(137);
    };
  return client;
}

plat::Platform::Services onlineServices(plat::OnlineClient* online) {
  plat::Platform::Services s;
  if (online) {
    s.gameService = [online](const plat::ServiceContext& c) {
      return plat::onlineGameService(c, *online);
    };
  }
  return s;
}

plat::Subscription pollOnline(plat::Platform& platform, plat::OnlineClient& online) {
  platform.online = &online;
  return platform.frames.listen([&online](const plat::FrameEvent&) { online.poll(); });
}

void endOnlineRun(plat::OnlineClient& online, const std::string& replay,
                  const std::vector<std::pair<std::string, std::string>>& startFiles,
                  const std::filesystem::path& documents, plat::FileWriter& files,
                  std::chrono::milliseconds patience) {
  const nlohmann::json scores = online.takeClaims();
  // A run that changed nothing adds nothing to the server's chain.
  if (!replay.empty() && plat::folderFiles(documents, replaySaves()) != startFiles) {
    std::string error;
    if (!online.queue(replay, scores, error)) std::cerr << "vexil: " << error << "\n";
  }
  // The game has stopped: its thread may wait here for the network, a little.
  online.hurry();
  const auto until = plat::OnlineClient::Clock::now() + patience;
  while (online.sending(until) && plat::OnlineClient::Clock::now() < until) {
    online.poll();
    files.tell();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  online.poll();
  files.flush();
}

}  // namespace vexil
