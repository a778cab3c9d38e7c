// A random visitor of every screen on the headless app: taps what it can see, presses the
// back key, goes to the background and back, waits, and lets games play themselves out.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/display.h"
#include "frame/app.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"

namespace vexil::testing {

class ScreenWalker {
 public:
  struct Hooks {
    std::function<void()> afterFrame;
    // Gives the player savings, so that a walk reaches every row of the store; false when it
    // gave nothing on this screen. None: never.
    std::function<bool(int ob, int time)> gift;
    // A button it never taps. None: it taps any.
    std::function<bool(const plat::VisibleObject&)> skip;
  };
  ScreenWalker(plat::Platform& p, App& app, plat::HeadlessRunner& runner, std::uint64_t seed,
               Hooks hooks = {})
      : p_(p), app_(app), runner_(runner), rng_(seed), hooks_(std::move(hooks)) {}

  // Walks for ms of virtual time; the last step may run over.
  void walk(double ms) {
    const double end = p_.now() + ms;
    while (!stopped_ && p_.now() < end && !p_.system().exitRequested()) step();
  }
  void stop() { stopped_ = true; }
  const std::string& action() const { return action_; }
  long long steps() const { return steps_; }
  // Every scene the walk has been on.
  const std::vector<std::string>& seen() const { return seen_; }

  long long draw(long long lo, long long hi) {
    return lo + static_cast<long long>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return draw(1, 100) <= percent; }

 private:
  void frame() {
    runner_.advance(1000.0 / p_.area().fps);
    const std::string scene = p_.scenes().current();
    if (seen_.empty() || seen_.back() != scene) seen_.push_back(scene);
    if (hooks_.afterFrame) hooks_.afterFrame();
  }
  void frames(double ms) {
    for (double t = 0; t < ms && !stopped_; t += 1000.0 / p_.area().fps) frame();
  }
  void tap(double x, double y) {
    p_.input().touch(plat::TouchPhase::Began, x, y, p_.now());
    if (chance(30)) frame();  // a finger that rests a moment
    p_.input().touch(plat::TouchPhase::Ended, x, y, p_.now());
  }

  void step() {
    ++steps_;
    const std::string scene = p_.scenes().current();
    // The game plays on by itself: the ball left alone is hit sooner or later.
    if (scene == "maingame" && chance(85)) {
      action_ = "lets the game play";
      frames(double(draw(200, 2000)));
      return;
    }
    const long long roll = draw(1, 100);
    if (roll <= 60) {
      tapSomethingShown();
    } else if (roll <= 70) {
      action_ = "taps anywhere";
      tap(double(draw(0, long(p_.area().W))), double(draw(0, long(p_.area().H))));
    } else if (roll <= 82) {
      action_ = "presses the back key on " + scene;
      p_.key({"back", true});
      p_.key({"back", false});
    } else if (roll <= 87) {
      action_ = "suspends on " + scene;
      p_.systemEvent(plat::SystemEvent::Suspend);
      frames(double(draw(0, 500)));
      p_.systemEvent(plat::SystemEvent::Resume);
    } else if (roll <= 90 && hooks_.gift && hooks_.gift(int(draw(100, 3000)), int(draw(10, 300)))) {
      action_ = "is given tokens on " + scene;
    } else if (p_.system().exitRequested()) {
      return;
    } else {
      action_ = "waits on " + scene;
    }
    frames(double(draw(0, 1200)));
  }

  void tapSomethingShown() {
    std::vector<plat::VisibleObject> tappable;
    if (auto view = p_.scenes().view(p_.scenes().current()))
      for (const auto& o : plat::collectVisible(*view))
        if (o.kind == "button" && o.x >= 0 && o.y >= 0 && o.x <= p_.area().W &&
            o.y <= p_.area().H && !(hooks_.skip && hooks_.skip(o)))
          tappable.push_back(o);
    if (tappable.empty()) {
      action_ = "finds nothing to tap on " + p_.scenes().current();
      return;
    }
    const auto& o = tappable[std::size_t(draw(0, long(tappable.size()) - 1))];
    action_ = "taps the button \"" + o.text + "\" (" + o.image + ") on " + p_.scenes().current();
    tap(o.x, o.y);
  }

  plat::Platform& p_;
  App& app_;
  plat::HeadlessRunner& runner_;
  std::mt19937_64 rng_;
  Hooks hooks_;
  std::string action_;
  long long steps_ = 0;
  bool stopped_ = false;
  std::vector<std::string> seen_;
};

}  // namespace vexil::testing
