// The game on the online service, as the window and the headless runner both set it up.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "platform/onlineclient.h"
#include "platform/platform.h"

namespace vexil {

// The client of the server the options name, working on `documents` over libcurl; none when
// they name none.
std::unique_ptr<plat::OnlineClient> startOnline(const Options& o,
                                                const std::filesystem::path& documents);
// The services a boot makes: the online game service with a client, the local ones without.
plat::Platform::Services onlineServices(plat::OnlineClient* online);
// The client is the platform's Vexil Online, and its answers are taken in on the game's
// thread, between frames, for as long as the subscription is held.
[[nodiscard]] plat::Subscription pollOnline(plat::Platform& platform, plat::OnlineClient& online);
// The app's end ends the run for the server: one that changed the saves since `startFiles`
// goes to the outbox (OnlineClient::queue, as at a game over), and the client is given up to
// `patience` to send what waits there.
void endOnlineRun(plat::OnlineClient& online, const std::string& replay,
                  const std::vector<std::pair<std::string, std::string>>& startFiles,
                  const std::filesystem::path& documents, plat::FileWriter& files,
                  std::chrono::milliseconds patience);

}  // namespace vexil
