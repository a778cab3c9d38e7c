#include "app/online.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#ifdef __EMSCRIPTEN__
#include "platform/web/http.h"
#else
#include "platform/desktop/curlhttp.h"
#endif
#include "platform/replay.h"

namespace vexil {

namespace {

// Far beyond a recording the game keeps whole.
constexpr std::uintmax_t kMaxCheckpoint = 8 << 20;

}  // namespace

void queueCheckpoint(plat::OnlineClient& online, const std::filesystem::path& documents) {
  const std::filesystem::path file = documents / kRunCheckpoint;
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(file, ec);
  if (!std::filesystem::exists(st)) return;
  std::string text;
  if (std::filesystem::is_regular_file(st) &&
      std::filesystem::file_size(file, ec) <= kMaxCheckpoint) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (in) text = all.str();
  }
  const auto cut = text.find('\n');
  const nlohmann::json head = cut == std::string::npos
                                  ? nlohmann::json()
                                  : nlohmann::json::parse(text.substr(0, cut), nullptr, false);
  plat::Replay replay;
  std::string error;
  const bool ok = head.is_object() && head.contains("scores") && head["scores"].is_array() &&
                  plat::readReplayText(text.substr(cut + 1), version(), replay, error);
  if (!ok) {
    std::filesystem::rename(file, documents / (std::string(kRunCheckpoint) + ".unread"), ec);
    std::cerr << "vexil: " << file.string() << " is no run's checkpoint; kept aside\n";
    return;
  }
  if (!online.queue(text.substr(cut + 1), head["scores"], error)) {
    std::cerr << "vexil: " << error << "\n";
    return;
  }
  std::filesystem::remove(file, ec);
}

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
  return {.queue =
              [&online](const std::string& replay) {
                const nlohmann::json claims = online.takeClaims();
                std::string error;
                if (!replay.empty() && !online.queue(replay, claims, error))
                  std::cerr << "vexil: " << error << "\n";
              },
          .claims =
              [&online] {
                nlohmann::json claims = online.takeClaims();
                for (const auto& c : claims)
                  online.claim(c["leaderboard"].get<std::string>(), c["score"].get<long long>());
                return claims;
              }};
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
