#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "frame/screen.h"
#include "frame/ui.h"
#include "game/obstacles.h"
#include "platform/physics_stage.h"

namespace vexil {

// The play state `n`; see the game screen for each field's lifetime.
struct PlayState {
  int ispaused = 0;
  int duringpowerup = 0;
  int duringslowob = 0;
  int duringfrenzyob = 0;
  int curfly = 0;
  int conob = 0;
  int contime = 0;
  int nms = 0;
  int obsactivated = 0;
  int obsslowed = 0;
  int initiateobs = 0;
  std::array<int, 8> moved{};  // moved1 to moved8, by round
  double exprm = 0.2;
  double exprs = 0.22;
  int readytoaddob = 0;
  int readytoadscores = 0;
  double randx = 0, randy = 0;
  int randnum = 1, randnum2 = 1;
  double slowobbally = 0, frenzyobbally = 0;
};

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

// The game screen, scene "maingame": one game from creation to its end.
class MainGame : public Screen {
 public:
  explicit MainGame(App& app);
  ~MainGame() override;

  nlohmann::json stateJson() override;
  // The game's own back key while a game is shown: it pauses.
  bool key(const plat::KeyEvent& e) override;

  // The game's activities, by the names the game has always used.
  void pausegame();
  void resumegame();

  // For tests and benchmarks.
  const PlayState& n() const { return n_; }
  PlayState& mutableN() { return n_; }
  const Progression& progression() const { return *prog_; }
  const Motion& motion() const { return mo_; }
  double ballRadius() const { return ballR_; }
  plat::PhysicsStage& physics() { return *physics_; }
  struct Obstacle {
    const RosterEntry* roster = nullptr;
    std::shared_ptr<plat::Image> image;
    double half = 0;
    bool ghost = false;
    std::optional<plat::TimerId> check;  // its out-of-field check, once launched
  };
  const std::array<Obstacle, 8>& obstacleList() const { return obs_; }
  std::shared_ptr<plat::Image> slowBall() const { return slowBall_; }
  std::shared_ptr<plat::Image> frenzyBall() const { return frenzyBall_; }
  const std::array<std::shared_ptr<plat::Image>, 3>& flyTokens() const { return flyTokens_; }
  const AchievementRecord& gameAc() const { return app.ac; }
  // Kind ("slowob" or "frenzyob") and the values of a running countdown.
  struct CountdownState {
    std::string kind;
    int left = 0;
    int total = 0;
    int ticksLeft = 0;
  };
  std::optional<CountdownState> countdownState() const;
  const plat::Spokes* livesRing() const { return lives_.get(); }
  const plat::Spokes* pie() const { return pie_.get(); }
  std::shared_ptr<plat::Image> ball() const { return ball_; }
  void motionDraw();
  // The countdown pie: spokes 1 to K - 1 in the background colour, the rest in the pie's.
  void drawPie(int K);

 private:
  void build(plat::Group& root) override;
  void leaving() override;
  void destroyed() override;

  // Frame: layers, display, timers.
  void buildHud(plat::Group& view);
  void buildField();
  void makeBall(bool replacement);
  void makeWalls();
  void makeObstacles();
  void makePowerUps();
  void slideHudIn();
  void endOfPlayCleanUp();
  void registerTimer(const std::string& key, plat::TimerId id);
  plat::Point onScreen(const plat::DisplayObject& o) const;

  // Ball control.
  bool dragTouch(const plat::TouchEvent& e);
  bool doubleTap(const plat::TapEvent& e);
  void attachDrag();
  void removeDrag();

  // Round director.
  void moveobstacles();
  void iniob(Obstacle& o);
  void launchOp(Obstacle& o);
  void outOfFieldCheck(Obstacle& o);
  void launchCheck();
  void progressCheck();
  void removelisteners();
  void inPlaceRelaunch();
  void staggeredRelaunch();
  void nobcheck();
  Obstacle* byName(const std::string& name);
  void setObstacleBody(Obstacle& o, bool ghost);

  // Scoring and tokens.
  void scoreTick();
  void playSecondTick();
  void awardObstacleToken();
  void showTimeTokens(bool replace);
  void showObTokens(bool replace);
  void drawLivesRing();
  void removePie();

  // Calls fn whenever the object's body starts touching the player's ball.
  plat::ListenerId onBallContact(const plat::DisplayObject& o, std::function<void()> fn);

  // Lives, hits and the end of a game.
  void attachHitHandler();
  void detachHitHandler();
  void hit();
  void respawn();
  void gameEnd();
  void stillnessCheck();
  void unlock(int number);

  // Power-ups.
  void restPositionDraw();
  void scheduleRolls();
  void movepower();
  void launchPowerBall(bool slow);
  void flightCheck(bool slow);
  void attachCollection(bool slow);
  void detachCollection(bool slow);
  void collect(bool slow);
  void countdownStart(bool slow);
  void countdownTick();
  void stopCountdown();
  void slowobaction();
  void cancelslowobaction();
  void frenzyaction();
  void cancelfrenzyaction();
  void flytime();
  void resettime(size_t token);
  void collidewithtime(size_t token);
  void attachTokenHandlers();
  void detachTokenHandlers();
  void restart();
  void stop();
  void stopMusic();

  // Directions.
  double launchEdge() const { return rtl_ ? W_ : 0; }
  double dsign() const { return rtl_ ? 1 : -1; }
  double launchX() const { return launchEdge() + 60 * dsign(); }
  plat::Point ballStart() const { return {rtl_ ? 0.104 * W_ : W_ - 0.104 * W_, H_ / 2}; }

  double W_ = 320, H_ = 480, cx_ = 160, cy_ = 240;
  bool rtl_ = true;

  std::unique_ptr<plat::PhysicsStage> physics_;
  PlayState n_;
  std::optional<Progression> prog_;
  Motion mo_;

  // Layers, bottom to top.
  std::shared_ptr<plat::Group> pieLayer_, field_, pauseMenu_, livesLayer_;
  std::shared_ptr<plat::Image> bottomBar_, topBar_, cover_;
  std::shared_ptr<plat::Button> pauseButton_;
  std::shared_ptr<plat::Text> scoreText_;
  std::optional<ui::TokenBar> tokens_;
  ui::SlideSet hud_{view};
  std::shared_ptr<plat::Spokes> lives_;  // the lives ring
  std::shared_ptr<plat::Spokes> pie_;    // the power-up countdown pie, while one runs

  std::shared_ptr<plat::Image> tapArea_;
  std::shared_ptr<plat::Image> dragArea_;
  std::shared_ptr<plat::Image> ball_;
  double ballR_ = 27;
  bool dragging_ = false;
  plat::Point dragOffset_;
  bool dragAttached_ = false;
  bool backSeen_ = false;  // the game's own back-key mark
  bool over_ = false;      // the end-of-play clean-up has run: the game takes no more input
  std::vector<std::shared_ptr<plat::Image>> walls_;
  std::array<Obstacle, 8> obs_;
  std::shared_ptr<plat::Image> slowBall_, frenzyBall_;
  std::array<std::shared_ptr<plat::Image>, 3> flyTokens_;

  // Collision handlers, kept across body swaps.
  bool hitAttached_ = false;
  std::vector<plat::ListenerId> hitListeners_;
  plat::ListenerId slowListener_, frenzyListener_;
  std::array<plat::ListenerId, 3> tokenListeners_{};
  std::optional<plat::TimerId> slowFlight_, frenzyFlight_;

  // The running countdown.
  struct Countdown {
    bool slow = true;
    int total = 0;
    int left = 0;
  };
  std::optional<Countdown> countdown_;
  int systemListener_ = 0;
  ObstacleCatalogue catalogue30_, catalogue40_, catalogue45_;
};

}  // namespace vexil
