#include "app/online.h"

#include <iostream>

#include "platform/replay.h"

namespace vexil {

std::unique_ptr<plat::OnlineClient> startOnline(const Options& o,
                                                const std::filesystem::path& documents) {
  if (o.online.empty()) return nullptr;
  return std::make_unique<plat::OnlineClient>(o.online, documents);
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
  return platform.frames.listen(
      [&platform, &online](const plat::FrameEvent&) { online.poll(platform.writer()); });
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
  online.settle(files, patience);
}

}  // namespace vexil
