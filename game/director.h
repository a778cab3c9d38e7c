// The round director: launches and recycles the obstacles, moves the game through its
// rounds and stages with breathers between them, and re-kicks obstacles that got stuck.
#pragma once

#include <array>
#include <optional>

#include "frame/stash.h"
#include "game/field.h"
#include "platform/random.h"

namespace vexil {

class Scoring;

// Round, stage and cycle of one game, with the one-shot flags of the progress steps.
struct Progression {
  int round = 1;
  int stage = 1;
  int cyc = 1;
  std::array<int, 22> flags{};
};

// The shared motion parameters: every motion draw overwrites them.
struct Motion {
  int tier = 1;
  double K = 30;
  double randmovex = 0, randmovey = 0;
  double randang = 0;
  double randy = 0;
};

// One motion draw into mo: the push and spin the next launch or recycle takes. While the
// field is slowed, the first draw for each obstacle already flying is skipped, so the push
// it had stands.
void drawMotion(plat::Random& r, bool rtl, PlayState& n, Motion& mo);
// Sets the motion tier and scale of mo for an obstacle-speed tier.
void setMotionTier(Motion& mo, int ob2tier, double exprs);

// Decides when each obstacle flies, and how.
class RoundDirector {
 public:
  RoundDirector(App& app, Field& field, Scoring& scoring);

  // A new progression record, at round 1.
  void newProgression() { prog_ = Progression{}; }
  // Draws the first motion and starts the launch and progress checks.
  void start();
  // Starts the stuck check, which re-kicks obstacles that stand still.
  void startStuckCheck();
  // Stops relaunches for good: at the end of a game and when the screen is left.
  void stopLaunches();
  // Holds back the launch check until a staggered relaunch resumes it.
  void pauseLaunches();
  // Pauses the out-of-field checks of the obstacles on the field.
  void removelisteners();
  // Relaunches every obstacle on the field where it stands.
  void inPlaceRelaunch();
  // Relaunches the obstacles from the launch edge one after another.
  void staggeredRelaunch();
  // Ends the progression record and the checks, when the screen is left.
  void leave();

  // Round, stage and cycle while a game is on, for the state line.
  const std::optional<Progression>& progression() const { return prog_; }
  // The director's timers, the obstacles' out-of-field checks among them.
  Stash& stash() { return stash_; }

 private:
  void moveobstacles();
  void motionDraw();
  void iniob(Obstacle& o);
  void launchOp(Obstacle& o);
  void outOfFieldCheck(Obstacle& o);
  void launchCheck();
  void progressCheck();
  void nobcheck();

  App& app_;
  Field& f_;
  Scoring& scoring_;
  Stash stash_;
  std::optional<Progression> prog_;
  Motion mo_;
};

}  // namespace vexil
