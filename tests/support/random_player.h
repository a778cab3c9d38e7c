// A random player of whole games on the headless app, shared by the soak test and the
// benchmarks. Header-only: the benchmarks link the game library alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frame/app.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "screens/game/maingame.h"
#include "tests/support/find.h"

namespace vexil::testing {

// Plays games with random input (waits, drags, taps, teleports, pauses, the back key,
// suspends) and starts a new game, with new tiers, whenever one ends. One seed, one run.
class RandomPlayer {
 public:
  struct Hooks {
    // After every frame the player runs.
    std::function<void()> frame;
    // Once per game, right after the app has left the game screen for `next`.
    std::function<void(const std::string& next)> gameEnded;
  };

  RandomPlayer(plat::Platform& p, App& app, plat::HeadlessRunner& runner, std::uint64_t seed,
               Hooks hooks = {})
      : p_(p), app_(app), runner_(runner), rng_(seed), hooks_(std::move(hooks)) {}

  // Plays for ms of virtual time from wherever the app is; the last step may run over.
  void play(double ms) {
    const double end = p_.now() + ms;
    while (!stopped_ && p_.now() < end) {
      if (!inGame_) {
        nextGame();
      } else {
        step();
      }
    }
  }
  // Ends play at the next frame; for a failed check.
  void stop() { stopped_ = true; }

  long long steps() const { return steps_; }
  int games() const { return games_; }
  // The step under way, in words.
  const std::string& action() const { return action_; }
  // The game on screen, or null between games.
  bool inGame() const { return p_.scenes().current() == "maingame"; }
  // The game's named display object, or null between games.
  plat::DisplayPtr shown(const std::string& name) { return inGame() ? named(p_, name) : nullptr; }

  // Bounded draw, the same in every standard library.
  long long draw(long long lo, long long hi) {
    return lo + static_cast<long long>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return draw(1, 100) <= percent; }

 private:
  double W() const { return p_.area().W; }
  double H() const { return p_.area().H; }

  // One frame; false once the game screen has been left.
  bool frame() {
    runner_.advance(1000.0 / p_.area().fps);
    if (hooks_.frame) hooks_.frame();
    if (inGame_ && p_.scenes().current() != "maingame") {
      inGame_ = false;
      if (hooks_.gameEnded) hooks_.gameEnded(p_.scenes().current());
    }
    return inGame_ && !stopped_;
  }
  bool run(double ms) {
    const double end = p_.now() + ms;
    while (p_.now() + 1e-6 < end)
      if (!frame()) return false;
    return true;
  }

  void touch(plat::TouchPhase phase, double x, double y) {
    p_.input().touch(phase, x, y, p_.now());
  }
  void tap(double x, double y) {
    touch(plat::TouchPhase::Began, x, y);
    touch(plat::TouchPhase::Ended, x, y);
  }
  void doubleTap(double x, double y) {
    tap(x, y);
    tap(x, y);
  }
  double randomX() { return double(draw(-40, long(W()) + 40)); }
  double randomY() { return double(draw(-40, long(H()) + 40)); }
  plat::Point ballOnScreen() {
    if (auto ball = shown("ball")) return ball->localToContent(0, 0);
    return {W() / 2, H() / 2};
  }

  // Between games: the restart scene leads back by itself; from anywhere else we go back,
  // often with new tiers and sometimes with tokens to teleport with.
  void nextGame() {
    action_ = "taps as the game fades out, to " + p_.scenes().current();
    // A finger may still come down where the game's buttons were while its screen fades out.
    if (chance(30)) {
      const double cx = W() / 2, cy = H() / 2;
      const plat::Point spots[] = {{20, 20}, {cx, cy}, {cx - 80, cy}, {cx + 80, cy}};
      for (int f = 0, taps = int(draw(1, 3)); f < 24 && taps > 0 && !stopped_; ++f) {
        if (chance(25)) {
          const plat::Point& at = spots[draw(0, 3)];
          tap(at.x, at.y);
          --taps;
        }
        frame();
      }
    }
    action_ = "back to the game from " + p_.scenes().current();
    for (int i = 0; i < 300 && p_.scenes().current() == "restartgame" && !stopped_; ++i) frame();
    if (p_.scenes().current() != "maingame") {
      for (double waited = 0, ms = double(draw(0, 1000)); waited < ms && !stopped_;
           waited += 1000.0 / p_.area().fps)
        frame();
      ProgressRecord& d = app_.data;
      if (games_ == 0 || chance(50)) {
        d.ob1tier = int(draw(1, 12));
        d.ob2tier = int(draw(1, 12));
        const long long lives = draw(1, 100);
        d.ob3tier = int(lives <= 25 ? draw(1, 2) : lives <= 85 ? draw(3, 12) : draw(20, 40));
        d.time1tier = int(draw(1, 11));
        d.time2tier = int(draw(1, 11));
        d.time3tier = int(draw(1, 11));
        d.time4tier = int(draw(1, 11));
        d.direction = chance(50) ? "rtl" : "ltr";
      }
      if (chance(60)) d.obtokens += int(draw(10, 400));
      temper_ = int(chance(25) ? draw(3, 8) : draw(0, 2));
      careful_ = chance(50);
      app_.saveData();
      // As the store and the game over screen would leave them.
      app_.adt.curlives = d.ob3tier;
      app_.adt.score = 0;
      app_.gotoScene("maingame", 0);
      frame();
    }
    if (p_.scenes().current() == "maingame") {
      inGame_ = true;
      ++games_;
    }
  }

  void step() {
    ++steps_;
    if (!inGame()) {
      inGame_ = false;
      return;
    }
    const nlohmann::json state = gameState(app_)["n"];
    const struct {
      int ispaused, curfly, duringfrenzyob;
    } n{state["ispaused"].get<int>(), state["curfly"].get<int>(),
        state["duringfrenzyob"].get<int>()};
    struct Choice {
      int weight;
      void (RandomPlayer::*act)();
    };
    std::vector<Choice> choices;
    if (n.ispaused) {
      choices = {{20, &RandomPlayer::waitSome},     {50, &RandomPlayer::resumeButton},
                 {3, &RandomPlayer::restartButton}, {3, &RandomPlayer::stopButton},
                 {5, &RandomPlayer::backKey},       {5, &RandomPlayer::suspendAndResume},
                 {3, &RandomPlayer::tapSomewhere},  {3, &RandomPlayer::teleport},
                 {1, &RandomPlayer::doubleTapBurst}};
    } else {
      // The player's temper, drawn per game, sets how often it pauses and runs into things.
      choices = {{50, &RandomPlayer::waitSome},
                 {40, &RandomPlayer::dragBall},
                 {careful_ ? 80 : 5, &RandomPlayer::dodge},
                 {10, &RandomPlayer::tapSomewhere},
                 {careful_ ? 4 : 20, &RandomPlayer::teleport},
                 {1 + 2 * temper_, &RandomPlayer::pauseButton},
                 {1, &RandomPlayer::resumeButton},
                 {1, &RandomPlayer::restartButton},
                 {1, &RandomPlayer::stopButton},
                 {1 + temper_, &RandomPlayer::backKey},
                 {1 + temper_, &RandomPlayer::suspendAndResume},
                 {5, &RandomPlayer::doubleTapBurst},
                 {2 * temper_, &RandomPlayer::pauseAfterHit},
                 {n.curfly ? 300 : 0, &RandomPlayer::goForPowerUp},
                 {n.duringfrenzyob ? 100 : 0, &RandomPlayer::goForToken}};
    }
    int total = 0;
    for (const Choice& c : choices) total += c.weight;
    long long k = draw(1, total);
    for (const Choice& c : choices) {
      k -= c.weight;
      if (k <= 0) {
        const double before = p_.now();
        (this->*c.act)();
        // Every step ends on a frame of its own, so that a step that leaves the game takes
        // effect before the next one.
        if (p_.now() == before) frame();
        return;
      }
    }
  }

  // Teleports onto something flying across the field, when it is where a double tap reaches.
  bool teleportOnto(const plat::DisplayObject& o) {
    const plat::Point at = o.localToContent(0, 0);
    if (!o.visible() || at.x < 0 || at.x > W() || at.y < 50 || at.y > H() - 50) return false;
    doubleTap(at.x, at.y);
    return true;
  }
  void goForPowerUp() {
    action_ = "go for a power-up";
    for (const auto& b : {shown("slowob"), shown("frenzyob")})
      if (teleportOnto(*b)) return;
    run(double(draw(16, 300)));
  }
  void goForToken() {
    action_ = "go for a flying token";
    for (const auto& t : {shown("flytime1"), shown("flytime2"), shown("flytime3")})
      if (chance(50) && teleportOnto(*t)) return;
    run(double(draw(16, 300)));
  }

  void waitSome() {
    const double ms = double(draw(16, 2000));
    action_ = "wait " + std::to_string(int(ms));
    run(ms);
  }

  void dragBall() {
    const plat::Point from = ballOnScreen();
    double tx = randomX(), ty = randomY();
    if (careful_) {
      tx = from.x + double(draw(-60, 60));
      ty = from.y + double(draw(-60, 60));
    }
    const double ms = double(draw(0, 1500));
    action_ = "drag to " + std::to_string(int(tx)) + "," + std::to_string(int(ty));
    touch(plat::TouchPhase::Began, from.x, from.y);
    const double start = p_.now();
    double x = from.x, y = from.y;
    bool on = true;
    while (on && p_.now() - start < ms) {
      on = frame();
      const double k = ms <= 0 ? 1 : std::min(1.0, (p_.now() - start) / ms);
      x = from.x + (tx - from.x) * k;
      y = from.y + (ty - from.y) * k;
      touch(plat::TouchPhase::Moved, x, y);
    }
    touch(plat::TouchPhase::Moved, tx, ty);
    touch(plat::TouchPhase::Ended, tx, ty);
  }

  // Drags the ball up or down, away from the nearest solid obstacle.
  void dodge() {
    action_ = "dodge";
    if (!shown("ball")) return waitSome();
    const plat::Point ball = ballOnScreen();
    double best = 1e18, obY = ball.y;
    for (const auto& o : obstacles(app_)) {
      if (!o.image->visible() || o.ghost) continue;
      const plat::Point at = o.image->localToContent(0, 0);
      const double d = std::hypot(at.x - ball.x, at.y - ball.y);
      if (d < best) best = d, obY = at.y;
    }
    if (best > 250) {
      run(double(draw(16, 200)));
      return;
    }
    double ty = ball.y + (obY > ball.y ? -1 : 1) * double(draw(100, 200));
    if (ty < 70 || ty > H() - 70) ty = obY > H() / 2 ? 80 : H() - 80;
    const double ms = double(draw(100, 400)), start = p_.now();
    touch(plat::TouchPhase::Began, ball.x, ball.y);
    double y = ball.y;
    while (p_.now() - start < ms) {
      if (!frame()) break;
      y = ball.y + (ty - ball.y) * std::min(1.0, (p_.now() - start) / ms);
      touch(plat::TouchPhase::Moved, ball.x, y);
    }
    touch(plat::TouchPhase::Ended, ball.x, y);
  }

  void tapSomewhere() {
    action_ = "tap";
    tap(randomX(), randomY());
  }

  void teleport() {
    const double x = randomX(), y = randomY();
    action_ = "double tap " + std::to_string(int(x)) + "," + std::to_string(int(y));
    doubleTap(x, y);
  }

  void pauseButton() {
    action_ = "pause button";
    tap(20, 20);
  }
  void resumeButton() {
    action_ = "resume button";
    tap(W() / 2, H() / 2);
  }
  void restartButton() {
    action_ = "restart button";
    tap(W() / 2 + 80, H() / 2);
  }
  void stopButton() {
    action_ = "stop button";
    tap(W() / 2 - 80, H() / 2);
  }

  void backKey() {
    action_ = "back key";
    p_.key({"back", true});
    if (chance(50) && !run(double(draw(0, 300)))) return;
    p_.key({"back", false});
  }

  void suspendAndResume() {
    action_ = "suspend and resume";
    p_.systemEvent(plat::SystemEvent::Suspend);
    if (!run(double(draw(0, 3000)))) return;
    p_.systemEvent(plat::SystemEvent::Resume);
  }

  void doubleTapBurst() {
    const int n = int(draw(3, 12));
    action_ = std::to_string(n) + " quick double taps";
    for (int i = 0; i < n; ++i) {
      doubleTap(randomX(), randomY());
      if (!run(double(draw(16, 120)))) return;
    }
  }

  // Chases a solid obstacle with the ball; when it hits, pauses within 200 ms.
  void pauseAfterHit() {
    action_ = "pause after a hit";
    std::optional<SeenObstacle> target;
    for (const auto& o : obstacles(app_))
      if (o.image->visible() && !o.ghost) target = o;
    if (!target || !shown("ball")) return waitSome();
    const int lives = app_.adt.curlives;
    const plat::Point from = ballOnScreen();
    touch(plat::TouchPhase::Began, from.x, from.y);
    plat::Point at = from;
    bool hit = false;
    for (int f = 0; f < 90 && !hit; ++f) {
      // The drag moves the ball by the finger's displacement: aim the finger at the obstacle.
      const plat::Point ob = target->image->localToContent(0, 0);
      const plat::Point ball = ballOnScreen();
      at = {at.x + (ob.x - ball.x) * 0.5, at.y + (ob.y - ball.y) * 0.5};
      touch(plat::TouchPhase::Moved, at.x, at.y);
      const bool on = frame();
      hit = app_.adt.curlives < lives;
      if (!on) break;
    }
    touch(plat::TouchPhase::Ended, at.x, at.y);
    if (!hit || !inGame_) return;
    action_ = "pause after a hit, with the hit";
    if (!run(double(draw(0, 200)))) return;
    tap(20, 20);
  }

  plat::Platform& p_;
  App& app_;
  plat::HeadlessRunner& runner_;
  std::mt19937_64 rng_;
  Hooks hooks_;
  int temper_ = 0;
  bool careful_ = false;  // short drags, few blind teleports: longer games
  bool inGame_ = false;
  bool stopped_ = false;
  long long steps_ = 0;
  int games_ = 0;
  std::string action_;
};

}  // namespace vexil::testing
