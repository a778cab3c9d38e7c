// The game on the online service, as the window and the headless runner both set it up.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/runs.h"
#include "platform/onlineclient.h"
#include "platform/platform.h"

namespace vexil {

// The client of the server the options name, working on `documents` over libcurl (in the
// page, its fetch); none when they name none.
std::unique_ptr<plat::OnlineClient> startOnline(const Options& o,
                                                const std::filesystem::path& documents);
// The services a boot makes: the online game service with a client, the local ones without.
plat::Platform::Services onlineServices(plat::OnlineClient* online);
// The client is the platform's Vexil Online, and its answers are taken in on the game's
// thread, between frames, for as long as the subscription is held.
[[nodiscard]] plat::Subscription pollOnline(plat::Platform& platform, plat::OnlineClient& online);
// Where the session's runs go as they end: the client's outbox, each with the scores it claimed.
Runs::Outbox runsOutbox(plat::OnlineClient& online);
// At the app's end, once its last run is queued: the client is given up to `patience` to send
// what waits in the outbox.
void settleOnline(plat::OnlineClient& online, plat::FileWriter& files,
                  std::chrono::milliseconds patience);

}  // namespace vexil
