// A downloaded run's replay played read-only in an app of its own, on a temporary data folder
// that holds the replay's saves, while the player's app waits as it was: the window and the
// headless runner step it in the player's place until the player leaves or it has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/headless/host.h"
#include "platform/replay.h"
#include "screens/start/boot.h"

namespace vexil {

class Watch {
 public:
  // How long the replay's end shows before the player's game comes back.
  static constexpr double kEndShownMs = 1500;

  // The replay's app, booted on its saves with its seed, calendar and device; none, with the
  // reason, for a text that is no replay this version plays, or no folder to set it out in.
  static std::unique_ptr<Watch> start(const std::string& text, const std::filesystem::path& assets,
                                      std::string& error);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // One step of the watched run: its input due now, then its frame; at its end, the end
  // holds still.
  void step();
  // The back key: the player leaves.
  void leave() { left_ = true; }
  // Left, or the end has shown: the player's game comes back.
  bool over() const;
  plat::Platform& platform() { return *booted_.platform; }
  // For the state line: the step reached and of how many, and once it has ended, the state
  // the watched run ended in.
  nlohmann::json state() const;

 private:
  Watch() = default;

  std::filesystem::path folder_;
  plat::Replay replay_;
  std::vector<plat::ReplayInput> inputs_;
  std::size_t next_ = 0;
  // Its own alerts, calendar and quiet sound: nothing of the watched run reaches the player's.
  std::unique_ptr<plat::HeadlessHost> host_;
  Booted booted_;
  long long steps_ = 0, of_ = 0;
  long long endShown_ = 0;  // steps since the end
  bool ended_ = false, left_ = false;
  nlohmann::json endState_;
};

}  // namespace vexil
