/*
 * Plays a replay's text in a headless app of its own, one step per call. The text is parsed and
 * its saves set out in a new temporary folder before the app boots on them. Each step then feeds
 * in the inputs that are due and runs one frame, until a state input or the app's own exit request
 * ends the run. From there steps are only counted, and that count decides when the watch is over.
 */
#include "app/watch.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "app/options.h"
#include "engine/input.h"
#include "platform/script.h"

namespace vexil {

std::unique_ptr<Watch> Watch::start(const std::string& text, const std::filesystem::path& assets,
                                    std::string& error) {
  std::unique_ptr<Watch> w(new Watch());
  if (!plat::readReplayText(text, version(), w->replay_, error)) return nullptr;
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "vexil-watch-XXXXXX").string();
  if (ec || !mkdtemp(tmpl.data())) {
    error = "no temporary folder for the replay's saves";
    return nullptr;
  }
  // Set only once the folder exists, so that the destructor, which also runs on a failed start,
  // removes nothing else.
  w->folder_ = tmpl;
  if (!plat::setOutFiles(w->replay_.header, replaySaves(), w->folder_, error)) return nullptr;
  w->inputs_ = plat::replayInputs(w->replay_);
  for (const auto& in : w->inputs_) w->of_ = std::max(w->of_, in.step);
  w->host_ = std::make_unique<plat::HeadlessHost>();
  w->host_->system.date = w->replay_.header.date;
  // As the server plays it, each save written as it is made.
  BootInput in = replayBoot(w->replay_.header, w->host_->services(), w->folder_, assets);
  in.writeBehind = false;
  w->booted_ = boot(in);
  // The folder goes with the watch: its saves need no trip to the disk.
  w->booted_.platform->files().setDurable(false);
  w->booted_.app->start();
  return w;
}

Watch::~Watch() {
  // The app goes first, while the host whose services it was booted with still stands, and both go
  // before their folder is removed.
  booted_ = Booted{};
  host_.reset();
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

void Watch::step() {
  if (ended_) {
    ++endShown_;
    return;
  }
  plat::Platform& p = *booted_.platform;
  // steps_ counts the frames already run: an input of step 3 goes in after the third frame and
  // before the fourth.
  for (; next_ < inputs_.size() && inputs_[next_].step <= steps_; ++next_) {
    const plat::ReplayInput& in = inputs_[next_];
    if (in.verb == "touch") {
      p.input().touch(plat::touchPhaseNamed(in.word), in.x, in.y, p.now(), in.id);
    } else if (in.verb == "key") {
      p.key({in.word, in.word2 == "down"});
    } else if (in.verb == "suspend" || in.verb == "resume") {
      p.systemEvent(in.verb == "suspend" ? plat::SystemEvent::Suspend : plat::SystemEvent::Resume);
    } else if (in.verb == "focus") {
      p.focusChanged(in.word == "gained");
    } else if (in.verb == "alert") {
      host_->system.answerAlert(static_cast<int>(in.number));
    } else if (in.verb == "date") {
      host_->system.date = in.number;
    } else if (in.verb == "state") {
      ended_ = true;
      endState_ = plat::stateLine(p, booted_.app->stateJson());
      return;
    }
  }
  // A run the app ended has ended here too.
  if (host_->system.exitRequested()) {
    ended_ = true;
    endState_ = plat::stateLine(p, booted_.app->stateJson());
    return;
  }
  // Time comes from the step count, not a running sum, so rounding never builds up: at 60 fps the
  // third frame is at 50 ms.
  p.frame(static_cast<double>(++steps_) * 1000.0 / p.area().fps);
}

bool Watch::over() const {
  if (left_) return true;
  const double fps = booted_.platform ? booted_.platform->area().fps : 60;
  // At 60 fps, 1500 ms is 90 steps after the one that ended the run.
  return ended_ && endShown_ * 1000.0 / fps >= kEndShownMs;
}

nlohmann::json Watch::state() const {
  nlohmann::json j = {{"step", steps_}, {"of", of_}};
  if (ended_) j["ended"] = endState_;
  return j;
}

}  // namespace vexil
