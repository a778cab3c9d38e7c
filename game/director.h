// The round director: launches and recycles the obstacles, moves the game through its
// rounds and stages with breathers between them, and re-kicks obstacles that got stuck.
#pragma once

#include <array>
#include <optional>

#include "game/part.h"
#include "platform/random.h"

namespace vexil {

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

class PowerUp;

// One motion draw into mo: the push and spin the next launch or recycle takes (the running
// power-up's own, when it draws one), then the launch offset.
void drawMotion(plat::Random& r, bool rtl, PlayState& n, Motion& mo, PowerUp* running = nullptr);
// Sets the motion tier and scale of mo for an obstacle-speed tier.
void setMotionTier(Motion& mo, int ob2tier, double exprs);

// Decides when each obstacle flies, and how.
class RoundDirector : public Part {
 public:
  explicit RoundDirector(Game& game);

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

 private:
  void moveobstacles();
  void motionDraw();
  void iniob(Obstacle& o);
  void launchOp(Obstacle& o);
  void outOfFieldCheck(Obstacle& o);
  void launchCheck();
  void progressCheck();
  void nobcheck();

  std::optional<Progression> prog_;
  Motion mo_;
  // Every push, spin and launch offset, the running power-up's own pushes too.
  plat::Random& random_;
};

}  // namespace vexil
