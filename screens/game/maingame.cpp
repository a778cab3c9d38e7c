// The game screen's frame: the layers, the start order of a game, the pause menu, the
// end-of-play clean-up, leaving the screen and the headless state line.
#include "screens/game/maingame.h"

#include <algorithm>
#include <cmath>

#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/theme/theme.h"
#include "screens/screens.h"

namespace vexil {

// Sets up what outlasts a single game, such as the loaded data and the physics stage. What each
// game needs anew belongs in build(), and leaving() puts back the values the next one starts from.
MainGame::MainGame(App& app)
    : Screen(app, scene::kGame, {.back = Back::inherit(), .purge = Purge::Game}),
      game_(
          app, view, [this] { pausegame(); }, [this] { endOfPlayCleanUp(); }) {
  // Once per load of the module.
  app.loadData();
  app.adt.option = 0;
  app.adt.curlives = app.data.ob3tier;
  app.adt.curtimes = 0;
  app.adt.curobs = 0;
  field_.physics = std::make_unique<plat::PhysicsStage>(app.p, 60);
  field_.n = PlayState{};
  app.adt.ballLeftAlone = 1;
}

// Timers are cancelled before the bodies go, so that none runs against a cleared stage.
MainGame::~MainGame() {
  forEachStash([](Stash& s) { s.cancelAll(); });
  field_.physics->clear();
}

// Visits the screen's own stash and then those of the game's parts, so that cancelling or listing
// timers takes in both.
void MainGame::forEachStash(const std::function<void(Stash&)>& fn) {
  fn(stash);
  game_.forEachStash(fn);
}

void MainGame::build(plat::Group& root) {
  App& app = this->app;
  Adt& a = app.adt;
  over_ = false;
  app.loadAc();
  app.p.audio().stopAll();
  if (app.sfx.levelbgplay == 0) {
    app.sfx.levelbgplay = 1;
    app.sfx.gamechannel = app.p.audio().play(app.sfx.gamebkg, 2, -1);
  }
  director_.newProgression();
  // Counted and saved as the game starts, so one left midway counts too.
  addCount(app.data.gamesplayed, 1);
  app.saveData();
  a.curobs = 0;
  a.curtimes = 0;
  // Comes before anything is placed: the pause menu, for one, takes its centre and size from these
  // measures.
  field_.measure();

  field_.pieLayer = root.insert(plat::newGroup());
  field_.stage = root.insert(plat::newGroup());
  field_.pauseMenu = root.insert(plat::newGroup());
  hud_.build(root);

  // Timers, random draws and bodies start in this order, which the game's timeline keeps.
  scoring_.startScoring();
  scoring_.startPlaySeconds();
  field_.n.skipObstacleToken = 0;
  hud_.revealTokensLater();
  field_.n.exprm = 0.2;
  ball_.makeBall(false);
  field_.makeWalls();
  field_.makeObstacles();
  director_.start();
  ball_.buildInputAreas();
  buildPauseMenu();
  scoring_.makeCover(root);
  hud_.slideInLater();
  scoring_.attachHitHandler();
  scoring_.drawLivesRing();
  // The power-up countdowns follow the tiers bought since the module was loaded.
  powerUps_.make();
  field_.n.duringpowerup = 0;
  powerUps_.scheduleRolls();
  powerUps_.attach();
  scoring_.startStillnessCheck();
  director_.startStuckCheck();

  listening.add(app.p.systemEvents.listen([this](plat::SystemEvent e) {
    if (e == plat::SystemEvent::Suspend) pausegame();
  }));
  // Forgets a back press from an earlier game; key() acts on a release only after a press seen
  // since this point.
  backSeen_ = false;
  // A suspend in the change of screens reached the screen being left, not this one.
  if (app.p.away()) pausegame();
}

void MainGame::buildPauseMenu() {
  const double cx = field_.cx, cy = field_.cy;
  auto resume = ui::imageButton(
      app, ui::Face::Resume,
      {.width = 50, .height = 50, .x = cx, .y = cy, .onRelease = [this] { resumegame(); }});
  auto restart = ui::imageButton(app, ui::Face::Restart,
                                 {.width = 50,
                                  .height = 50,
                                  .x = cx + 80,
                                  .y = cy,
                                  .onPress = [this] { click(this->app); },
                                  .onRelease = [this] { this->restart(); }});
  auto stop = ui::imageButton(
      app, ui::Face::Stop,
      {.width = 50, .height = 50, .x = cx - 80, .y = cy, .onRelease = [this] { this->stop(); }});
  auto& menu = *field_.pauseMenu;
  // Covers the whole field and goes in before the buttons, which lie over it.
  menu.insert(plat::newImage(
      {.file = "images/blank.png", .width = field_.W, .height = field_.H, .x = cx, .y = cy}));
  menu.insert(resume);
  menu.insert(restart);
  menu.insert(stop);
  // Off the screen on the launch side until a pause.
  menu.setX(field_.launchEdge() + 1200 * field_.dsign());
  // A second tap on resume would land on whichever button slides under the finger.
  menus.add(field_.pauseMenu);
  hud_.slides(field_.pauseMenu, {.fromY = field_.H + ui::kAway, .outMs = 500});
}

// Returns true for a key it has dealt with, even when the key changes nothing at that moment.
// "pause" acts on the press and "back" on the release.
bool MainGame::key(const plat::KeyEvent& e) {
  // P and Space do what the pause button, or the menu's resume button, would do now.
  if (e.key == "pause") {
    if (!e.down) return true;
    if (!field_.n.ispaused && hud_.pauseButtonReady()) {
      pausegame();
    } else if (field_.n.ispaused && field_.pauseMenu->x() == 0) {
      resumegame();
    }
    return true;
  }
  if (e.key != "back") return false;
  if (e.down) {
    backSeen_ = true;
    return true;
  }
  // A release whose press went to the screen before this one is not taken. While the game is
  // paused, back is taken without effect, so it neither resumes nor leaves.
  if (backSeen_ && !field_.n.ispaused) pausegame();
  return backSeen_;
}

// Given to game_ in the constructor as its end-of-play callback. It stops the play but keeps the
// obstacles' images and bodies, which leaving() removes.
void MainGame::endOfPlayCleanUp() {
  over_ = true;
  field_.stopObstacles();
  hud_.slideOut();
  forEachStash([](Stash& s) { s.cancelAll(); });
  ball_.hide();
  ball_.removeDrag();
  scoring_.endCover();
}

void MainGame::leaving() {
  App& app = this->app;
  director_.leave();
  powerUps_.left();
  // Zero only while the game is being taken down; it is set to 1 again below, the value the
  // constructor gives it.
  app.adt.ballLeftAlone = 0;
  // Done before the bodies are removed, so that no pending timer reaches for an obstacle that has
  // gone.
  forEachStash([](Stash& s) { s.cancelAll(); });
  // Lives for the next game.
  app.adt.curlives = app.data.ob3tier;
  for (auto& o : field_.obs) {
    if (!o.image) continue;
    // The body is found through its image, so it goes first. The slots keep their pointers until
    // destroyed() resets them.
    field_.physics->removeBody(*o.image);
    o.image->removeSelf();
  }
  scoring_.detachHitHandler();
  powerUps_.removeAll();
  // Back to rest for the next game.
  PlayState& n = field_.n;
  n.nms = 0;
  app.adt.ballLeftAlone = 1;
  n.ispaused = 0;
  n.powerUpFlying = 0;
}

// Lets go of the pointers to what the screen showed, so that the next build() starts with empty
// slots.
void MainGame::destroyed() {
  field_.physics->clear();
  field_.walls.clear();
  scoring_.forget();
  ball_.forget();
  for (auto& o : field_.obs) o = Obstacle{};
  powerUps_.forget();
}

// Reports the running game as JSON. Some keys differ from the fields behind them ("curfly" is
// powerUpFlying, "readytoaddob" is skipObstacleToken), so renaming a field must leave its key
// alone for whoever reads the state.
nlohmann::json MainGame::stateJson() {
  nlohmann::json g;
  // Without a progression the three keys are left out, not set to null.
  if (const auto& prog = director_.progression()) {
    g["round"] = prog->round;
    g["stage"] = prog->stage;
    g["cyc"] = prog->cyc;
  }
  const PlayState& s = field_.n;
  nlohmann::json n = {{"ispaused", s.ispaused},
                      {"duringpowerup", s.duringpowerup},
                      {"curfly", s.powerUpFlying},
                      {"nms", s.nms},
                      {"obsactivated", s.obsactivated},
                      {"obsslowed", s.obsslowed},
                      {"initiateobs", s.initiateobs},
                      {"exprm", s.exprm},
                      {"exprs", s.exprs},
                      {"readytoaddob", s.skipObstacleToken},
                      {"readytoadscores", s.readytoadscores},
                      {"randx", s.randx},
                      {"randy", s.randy}};
  powerUps_.stateFields(n);
  // The array counts from 0 and the keys from 1: moved[0] is "moved1" and moved[7] is "moved8".
  for (int k = 0; k < 8; ++k) n["moved" + std::to_string(k + 1)] = s.moved[size_t(k)];
  g["n"] = n;
  // The named timers of every part, in name order, then the obstacles' checks.
  std::vector<std::string> names, running;
  forEachStash([&](Stash& st) {
    for (auto& k : st.pendingNames()) names.push_back(std::move(k));
    for (auto& k : st.runningNames()) running.push_back(std::move(k));
  });
  // Sorted so that the output does not depend on the order in which the stashes are visited.
  std::sort(names.begin(), names.end());
  std::sort(running.begin(), running.end());
  nlohmann::json timers = names;
  // The obstacles' checks are told by handle, so their names come from the roster. They follow the
  // sorted names in slot order, and only while still alive.
  plat::TimerGroup& checks = director_.stash().group();
  for (const auto& o : field_.obs)
    if (o.check && checks.alive(*o.check)) timers.push_back(o.roster->checkTimer);
  g["timers"] = {{"timers", timers}, {"transitions", running}};
  nlohmann::json bodies = nlohmann::json::array();
  // The position is the image's on the screen, while the speeds are the physics world's own
  // figures, not converted. A part without an image is left out of the list.
  auto body = [&](const std::shared_ptr<plat::Image>& img, const std::string& name, bool ghost) {
    if (!img) return;
    const plat::BodyId id = field_.bodyOf(*img);
    const plat::Point p = field_.onScreen(*img);
    const plat::Vec2 v = field_.world().linearVelocity(id);
    bodies.push_back({{"name", name},
                      {"x", p.x},
                      {"y", p.y},
                      {"vx", v.x},
                      {"vy", v.y},
                      {"av", field_.world().angularVelocity(id)},
                      {"visible", img->visible()},
                      {"ghost", ghost}});
  };
  body(ball_.image(), "ball", false);
  for (const auto& o : field_.obs)
    if (o.roster) body(o.image, o.roster->name, o.ghost);
  for (const auto& [name, img] : powerUps_.bodies()) body(img, name, false);
  g["bodies"] = bodies;
  // With no countdown running the key stays, as null, so readers can count on finding it.
  if (auto c = powerUps_.countdownState()) {
    g["countdown"] = {
        {"kind", c->kind}, {"left", c->left}, {"total", c->total}, {"ticksLeft", c->ticksLeft}};
  } else {
    g["countdown"] = nullptr;
  }
  g["ac"] = app.ac.toJson();
  return g;
}

void registerGame(App& app) {
  // The factory keeps a reference to `app`, which must outlive the scenes it is added to.
  app.scenes().add(scene::kGame, [&app] { return std::make_unique<MainGame>(app); });
}

}  // namespace vexil
