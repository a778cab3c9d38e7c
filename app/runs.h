// The runs of a session played online. The server plays each run from its saves alone, so a
// session is cut into runs where the player leaves a game over screen: the run ends there, and
// the next one starts from the saves of that moment in a fresh app, in the screen the player
// was going to. The window, the headless runner and the page all cut them here; none of it
// needs a thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/app.h"
#include "platform/filewriter.h"
#include "platform/replay.h"

namespace vexil {

class Runs {
 public:
  // What the host does for the runs: its own recording and its own boot.
  struct Host {
    // The state line of the app now, as a replay's end shows it.
    std::function<nlohmann::json()> state;
    // Ends the recording in `state` at the step the run is at, writing nothing; its text.
    std::function<std::string(const nlohmann::json& state)> close;
    // The run so far, as close() would end it now, with the recording left open.
    std::function<std::string(const nlohmann::json& state)> sofar;
    // Records the next run from its header, from its first step.
    std::function<void(const plat::ReplayHeader& header)> open;
    // Replaces the app with a fresh one on the saves as they are, seeded with `seed`, that
    // starts in `start`; gives the new app's writer. The last app is gone before the next is
    // made: the online client goes with the one and comes with the other.
    std::function<plat::FileWriter&(const StartIn& start, std::uint64_t seed)> reboot;
    // The calendar now, for the next run's header.
    std::function<std::int64_t()> date;
  };
  // Where ended runs go for the server: the window's and the headless runner's online client,
  // or the page's.
  struct Outbox {
    // Takes a run that ended, with the scores it claimed; none (empty) for a run that changed
    // nothing, whose claims go with it.
    std::function<void(const std::string& replay)> queue;
    // The scores the run under way has claimed so far, left with it.
    std::function<nlohmann::json()> claims;
    // Takes the run a last launch left as a checkpoint, with the scores it had claimed.
    std::function<void(const std::string& replay, const nlohmann::json& scores)> left;
  };
  struct Config {
    std::optional<Outbox> outbox;  // none: the session is one run, as offline
    std::filesystem::path documents;
    // The seed was given (--seed): the next runs' seeds follow from it, so that a headless
    // online session plays the same every time.
    bool seedGiven = false;
    // The host's clock waits for the disk (headless): the saves are caught up at the cut
    // itself, instead of over the next frames.
    bool catchUpAtOnce = false;
  };

  // `first` is the header the session's first run is recorded with.
  Runs(Config config, Host host, plat::ReplayHeader first);

  // Once the first app is booted: a checkpoint the last launch left, of a run whose app never
  // came back from the background, goes to the outbox as that run's end.
  void start(plat::FileWriter& writer);
  // Before each step of the app; true while the step waits, for the saves to reach the disk
  // before the next run reads them. The app may have been replaced when it gives false.
  bool beforeStep(App& app, plat::FileWriter& writer);
  // The app went to the background: before the next step, once the app has taken it, the run
  // so far waits as a checkpoint, which the run's end replaces and a next launch sends if the
  // app never comes back.
  void suspended() { checkpointDue_ = true; }
  // The session's end: the run being recorded goes to the outbox as any run's end does.
  void end(const std::string& replay, plat::FileWriter& writer);

  // How long the next run waits at most for the saves to reach the disk, in steps; past that
  // the disk is failing, and the run goes on uncut.
  static constexpr int kCatchUpSteps = 30;

 private:
  void cut(const StartIn& start);
  void checkpoint(plat::FileWriter& writer);
  std::uint64_t nextSeed();

  Config config_;
  Host host_;
  plat::ReplayHeader header_;
  std::uint64_t firstSeed_;
  int ended_ = 0;          // runs ended so far
  int waited_ = 0;         // steps held so far for the disk
  bool declined_ = false;  // the disk failed: this game over's leaving is not a cut
  bool checkpointDue_ = false;
  bool checkpointed_ = false;  // the run under way has a checkpoint on its way to the disk
};

// The checkpoint of the run under way in the data folder, written as the saves are.
inline constexpr const char* kRunCheckpoint = "run.checkpoint";

}  // namespace vexil
