// What every part of the game screen shares: the physics stage, the play layers, the
// obstacles and walls, the directions of play and the play state `n`.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/app.h"
#include "game/obstacles.h"
#include "platform/physics_stage.h"

namespace vexil {

// An invisible wall of the field, w by h, centred at x, y: a static body that stops the ball
// (category 2, mask 1) and lets the obstacles through.
std::shared_ptr<plat::Image> addWall(plat::Group& into, plat::PhysicsStage& physics, double x,
                                     double y, double w, double h);

// The play state `n`; see the game screen for each field's lifetime. Each power-up keeps its
// own fields of it.
struct PlayState {
  int ispaused = 0;
  int duringpowerup = 0;
  int powerUpFlying = 0;  // curfly: a power-up ball is crossing the field
  int nms = 0;
  int obsactivated = 0;
  int obsslowed = 0;
  int initiateobs = 0;
  std::array<int, 8> moved{};  // moved1 to moved8, by round
  double exprm = 0.2;
  double exprs = 0.22;
  int skipObstacleToken = 0;  // readytoaddob: the next recycle pays no token
  int readytoadscores = 0;
  double randx = 0, randy = 0;
};

// One of the eight obstacles on the field.
struct Obstacle {
  const RosterEntry* roster = nullptr;
  std::shared_ptr<plat::Image> image;
  double half = 0;
  bool ghost = false;
  std::optional<plat::TimerId> check;  // its out-of-field check, once launched
  // Stopped at the launch edge until its turn in a staggered relaunch: it is not stuck.
  bool waiting = false;
  // Its spin, kept aside while the game is paused.
  std::optional<double> heldSpin;
};

// The field of one game, owned by the game and shared by its parts.
struct Field {
  explicit Field(App& app) : app(app) {}

  // Reads the play area and the direction of play for a new game.
  void measure();
  // The four walls that keep the ball on the field.
  void makeWalls();
  // The eight obstacles, hidden at the launch edge, with their solid bodies.
  void makeObstacles();
  // Gives an obstacle its solid body or its ghost (frenzy) body.
  void setObstacleBody(Obstacle& o, bool ghost);
  // Stops every obstacle where it is; a relaunch or a pause follows.
  void stopObstacles();
  // A pause holds every obstacle still, its spin too: a shape turning about a centre of mass
  // off its middle would drift for as long as the pause lasts. The spin is kept aside once,
  // however often the game is paused, and given back on the resume.
  void holdObstacles();
  void releaseObstacles();
  // The obstacle of that roster name; null for an unknown one.
  Obstacle* byName(const std::string& name);
  // The body of a display object on the field, and the world it lives in.
  plat::BodyId bodyOf(const plat::DisplayObject& o) { return physics->bodyOf(o); }
  plat::PhysicsWorld& world() { return physics->world(); }

  // Where an object of the field stands on the screen.
  plat::Point onScreen(const plat::DisplayObject& o) const { return o.localToContent(0, 0); }
  // The side obstacles come from: the right edge, or the left one in left-to-right play.
  double launchEdge() const { return rtl ? W : 0; }
  double dsign() const { return rtl ? 1 : -1; }
  double launchX() const { return launchEdge() + 60 * dsign(); }
  plat::Point ballStart() const { return {rtl ? 0.104 * W : W - 0.104 * W, H / 2}; }

  // The walls are this thick; the side ones stand this far in from the field's edges.
  static constexpr double kSideWallInset = 2, kWallThickness = 1;

  App& app;
  std::unique_ptr<plat::PhysicsStage> physics;  // made with the screen, once per load
  double W = 320, H = 480, cx = 160, cy = 240;
  bool rtl = true;
  PlayState n;

  // Layers, bottom to top; the heads-up display and the cover go between and above them.
  std::shared_ptr<plat::Group> pieLayer, stage, pauseMenu;
  std::vector<std::shared_ptr<plat::Image>> walls;
  std::array<Obstacle, 8> obs;
  ObstacleCatalogue catalogue30, catalogue40, catalogue45;
};

// Stops the game's music and marks both tunes as not playing.
void stopMusic(App& app);

}  // namespace vexil
