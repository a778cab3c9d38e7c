#include "app/online.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#ifdef __EMSCRIPTEN__
#include "platform/web/http.h"
#else
#include "platform/desktop/curlhttp.h"
#endif
#include "platform/replay.h"

namespace vexil {

std::unique_ptr<plat::OnlineClient> startOnline(const Options& o,
                                                const std::filesystem::path& documents) {
  if (o.online.empty()) return nullptr;
  auto client = std::make_unique<plat::OnlineClient>(
      plat::OnlineClient::Config{.url = o.online, .documents = documents},
#ifdef __EMSCRIPTEN__
      std::make_unique<plat::PageHttp>());
#else
      std::make_unique<plat::CurlHttp>());
#endif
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

Runs::Outbox runsOutbox(plat::OnlineClient& online) {
  auto keep = [&online](const std::string& replay, const nlohmann::json& scores) {
    std::string error;
    if (!online.queue(replay, scores, error)) std::cerr << "vexil: " << error << "\n";
  };
  return {.queue =
              [&online, keep](const std::string& replay) {
                const nlohmann::json claims = online.takeClaims();
                if (!replay.empty()) keep(replay, claims);
              },
          .claims =
              [&online] {
                nlohmann::json claims = online.takeClaims();
                for (const auto& c : claims)
                  online.claim(c["leaderboard"].get<std::string>(), c["score"].get<long long>());
                return claims;
              },
          .left = keep};
}

void settleOnline(plat::OnlineClient& online, plat::FileWriter& files,
                  std::chrono::milliseconds patience) {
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
