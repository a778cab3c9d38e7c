// The game screen's frame: layers, heads-up display, walls, the play state, the start
// order of a game, the end-of-play clean-up and leaving the screen.
#include "game/maingame.h"

#include <cmath>

#include "frame/theme/theme.h"
#include "screens/screens.h"

namespace vexil {

using plat::Easing;

namespace {

// Countdown values of the power-ups for a duration tier.
int countdownFor(int tier) {
  // Rounding up before the multiplication keeps the result a multiple of 500: tier 0 gives 0, tier
  // 1 gives ceil(4.16) = 5 and so 2500, tier 3 gives ceil(8.32) = 9 and so 4500. The tier must be
  // above -1 for the logarithm to be finite.
  return static_cast<int>(std::ceil(6 * std::log(tier + 1.0))) * 500;
}

}  // namespace

MainGame::MainGame(App& app)
    : Screen(app, "maingame",
             {.console = "Maingame Scene", .back = Back::inherit(), .purge = Purge::Game}) {
  // Screen load: once per load of the module.
  app.loadData();
  app.adt.option = 0;
  // The lives and both countdowns come from saved tiers, so loadData has to run before them.
  app.adt.curlives = app.data.ob3tier;
  app.adt.curtimes = 0;
  app.adt.curobs = 0;
  // The physics stage is made here, ahead of build, which adds bodies to it.
  physics_ = std::make_unique<plat::PhysicsStage>(app.p, 60);
  app.adt.slowobtime = app.adt.slowobtimel = countdownFor(app.data.time1tier);
  app.adt.frenzytime = app.adt.frenzytimel = countdownFor(app.data.time2tier);
  n_ = PlayState{};
  app.adt.nm = 1;
}

MainGame::~MainGame() {
  // Timers go first: their callbacks hold this screen and reach into the physics stage cleared
  // next.
  stash.cancelAll();
  physics_->clear();
}

void MainGame::registerTimer(const std::string& key, plat::TimerId id) {
  stash.keep(key, id);
}

plat::Point MainGame::onScreen(const plat::DisplayObject& o) const {
  return o.localToContent(0, 0);
}

// The order of the steps matters. Sizes and direction come before anything is placed, the layers
// before what goes into them, the display before its token bar is hidden, and the obstacles before
// they are set moving or given handlers.
void MainGame::build(plat::Group& root) {
  App& app = this->app;
  Adt& a = app.adt;
  const auto& area = app.p.area();
  W_ = area.W;
  H_ = area.H;
  cx_ = W_ / 2;
  cy_ = H_ / 2;
  plat::TimerGroup& timers = stash.group();

  over_ = false;
  // 1. The achievement record of this game.
  app.loadAc();
  // 2. Music.
  app.p.audio().stopAll();
  // The flag decides whether the tune starts, not what is actually playing; stopMusic puts it back
  // to 0.
  if (app.sfx.levelbgplay == 0) {
    app.sfx.levelbgplay = 1;
    app.sfx.gamechannel = app.p.audio().play(app.sfx.gamebkg, 2, -1);
  }
  // 3. A new progression record.
  prog_ = Progression{};
  // 4. Count the game.
  app.data.gamesplayed += 1;
  // Saved at the start, so a game that is abandoned still counts.
  app.saveData();
  a.curobs = 0;
  a.curtimes = 0;
  // 5. Direction.
  rtl_ = app.data.direction.value_or("rtl") != "ltr";

  // Later insertions are drawn above earlier ones: the pie lies under the field, the field under
  // the pause menu, and the bars and the cover, added to root further down, above all three.
  pieLayer_ = root.insert(plat::newGroup());
  field_ = root.insert(plat::newGroup());
  pauseMenu_ = root.insert(plat::newGroup());

  // 6. The bars, the pause button and the score.
  buildHud(root);
  // 7. Scoring.
  n_.readytoadscores = 0;
  registerTimer("startscore", timers.after(750, [this] {
    // The score timer starts when the slide-in is done: 250 ms of waiting and 500 ms of movement.
    // Its interval shortens with the tier: tier 0 gives 1000 / 3, about 333 ms, tier 1 gives 250
    // ms and tier 2 gives 200 ms.
    registerTimer("initiatetimer", stash.group().every(1000.0 / (this->app.data.time4tier + 3),
                                                       [this] { scoreTick(); }));
  }));
  // 8. Token displays and the play-second tick.
  registerTimer("initiatetimer2", timers.every(1000, [this] { playSecondTick(); }));
  n_.readytoaddob = 0;
  tokens_->setVisible(false);
  registerTimer("showtokens", timers.after(780, [this] { tokens_->setVisible(true); }));
  // 9. Ball and walls.
  n_.exprm = 0.2;
  makeBall(false);
  makeWalls();
  // 10. Obstacles.
  makeObstacles();
  // 11. Motion and the director's checks.
  n_.obsslowed = 0;
  n_.exprs = 0.22;
  moveobstacles();
  n_.initiateobs = 0;
  n_.moved.fill(0);
  // Progress is looked at twice a second and launches ten times a second. Both go in by name so
  // they can be paused or cancelled singly; leaving does so with "initiateobs".
  registerTimer("chkprogress", timers.every(500, [this] { progressCheck(); }));
  registerTimer("initiateobs", timers.every(100, [this] { launchCheck(); }));
  // 12. The input areas, beneath everything else of the field.
  buildField();
  // 13. The pause menu, off the screen on the launch side.
  {
    auto resume = plat::newButton({.defaultFile = a.resumebutton,
                                   .overFile = a.resumebuttonover,
                                   .width = 50,
                                   .height = 50,
                                   .x = cx_,
                                   .y = cy_,
                                   .onRelease = [this] { resumegame(); }});
    auto restart = plat::newButton({.defaultFile = a.restartbtn,
                                    .overFile = a.restartbtnover,
                                    .width = 50,
                                    .height = 50,
                                    .x = cx_ + 80,
                                    .y = cy_,
                                    .onPress = [this] { click(this->app); },
                                    .onRelease = [this] { this->restart(); }});
    auto stop = plat::newButton({.defaultFile = a.stopbtn,
                                 .overFile = a.stopbtnover,
                                 .width = 50,
                                 .height = 50,
                                 .x = cx_ - 80,
                                 .y = cy_,
                                 .onRelease = [this] { this->stop(); }});
    // Inserted first so that it lies beneath the buttons, which stand 80 apart and are 50 wide,
    // leaving gaps of 30.
    pauseMenu_->insert(plat::newImage(
        {.file = "images/blank.png", .width = W_, .height = H_, .x = cx_, .y = cy_}));
    pauseMenu_->insert(resume);
    pauseMenu_->insert(restart);
    pauseMenu_->insert(stop);
    // With W at 320 this is 1520 in right-to-left play and -1200 in left-to-right play, well off
    // the screen either way.
    pauseMenu_->setX(launchEdge() + 1200 * dsign());
    // Joining the display's set makes the menu slide out with the bars when play ends.
    hud_.add(pauseMenu_, {.fromY = H_ + 700, .outMs = 500});
  }
  // 14. Power-up pie, blink cover.
  cover_ =
      root.insert(plat::newImage({.file = a.cover, .width = W_, .height = H_, .x = cx_, .y = cy_}));
  cover_->setVisible(false);
  // The blink is set up but held, and the cover hidden.
  stash.blink("blinky", cover_, 750).pause();
  // 15. The display slides in at 250 ms.
  registerTimer("slidein", timers.after(250, [this] { slideHudIn(); }));
  // 16. The hit handler and the lives ring.
  attachHitHandler();
  drawLivesRing();
  // 17. Power-up countdowns from the current tiers.
  a.slowobtime = a.slowobtimel = countdownFor(app.data.time1tier);
  a.frenzytime = a.frenzytimel = countdownFor(app.data.time2tier);
  // 18. Power-up balls and flying tokens.
  makePowerUps();
  n_.duringpowerup = 0;
  scheduleRolls();
  attachCollection(true);
  attachCollection(false);
  attachTokenHandlers();
  // 19. The stillness check, while an achievement is still to be had, and the stuck check.
  if (!app.ac.a[4] || !app.ac.a[5])
    registerTimer("check5", timers.every(250, [this] { stillnessCheck(); }));
  registerTimer("nobcheck", timers.every(500, [this] { nobcheck(); }));
  // 21. Suspend pauses; the game's own back key while a game is shown.
  systemListener_ = app.p.systemEvents.add([this](plat::SystemEvent e) {
    if (e == plat::SystemEvent::Suspend) pausegame();
  });
  // A release of the back key whose press came before this game must not pause it.
  backSeen_ = false;
}

// Acts on the release of the back key, and only if its press was seen here. The press is
// swallowed, and so is the release, even when the game is already paused; a release with no press
// seen returns false and is left to others, as other keys are.
bool MainGame::key(const plat::KeyEvent& e) {
  if (e.key != "back") return false;
  if (e.down) {
    backSeen_ = true;
    return true;
  }
  if (backSeen_ && !n_.ispaused) pausegame();
  return backSeen_;
}

void MainGame::buildHud(plat::Group& root) {
  // Forgets the last game's elements, so that slides do not move objects that are gone.
  hud_.clear();
  const Adt& a = app.adt;
  // The two bars differ in their start: the bottom one is built in place, the top one at -700.
  // Both are driven by the set once slideHudIn runs.
  const ui::Slide above{.toY = 20, .fromY = -700, .inMs = 500, .outMs = 500};
  bottomBar_ = hud_.add(root.insert(plat::newImage(
                            {.file = a.button, .width = W_, .height = 40, .x = cx_, .y = H_ - 20})),
                        {.toY = H_ - 20, .fromY = H_ + 700, .inMs = 10, .outMs = 500});
  topBar_ = hud_.add(root.insert(plat::newImage(
                         {.file = a.button, .width = W_, .height = 40, .x = cx_, .y = -700})),
                     above);
  pauseButton_ = hud_.add(
      root.insert(ui::imageButton(app, ui::Face::Pause,
                                  {.x = 20, .y = -700, .onRelease = [this] { pausegame(); }})),
      above);
  scoreText_ = hud_.add(root.insert(plat::newText({.text = std::to_string(app.adt.score),
                                                   .font = a.titlefont,
                                                   .size = 26,
                                                   .color = ui::textColor(a),
                                                   .x = cx_,
                                                   .y = -700})),
                        {.toY = 20 + a.tshift, .fromY = -700, .inMs = 500, .outMs = 500});
  // emplace destroys the old token bar before making the new one. Its pairs join the slides one by
  // one and come from below the screen, unlike the score and the pause button.
  tokens_.emplace(app, root, ui::TokenBarSpec{.size = double(a.bbs), .inset = 10});
  for (const auto& pair : tokens_->pairs()) hud_.add(pair, {.fromY = H_ + 700, .outMs = 200});
  livesLayer_ =
      hud_.add(root.insert(plat::newGroup()), {.toY = 0, .fromY = -700, .inMs = 500, .outMs = 500});
  // The ring is drawn at y 20 inside this layer, so lifting the layer by 700 hides it until the
  // slide-in returns it to 0.
  livesLayer_->setY(-700);
}

void MainGame::slideHudIn() {
  hud_.slideIn();
}

void MainGame::makeWalls() {
  struct W {
    double x, y, w, h;
  };
  // Top, bottom, left and right, each centred on its side. The length of 1136 is fixed, so on a
  // smaller field the walls run past the corners and leave no gap.
  for (const W& w : {W{cx_, 42, 1136, 1}, W{cx_, H_ - 42, 1136, 1}, W{2, cy_, 1, 1136},
                     W{W_ - 2, cy_, 1, 1136}}) {
    auto wall = field_->insert(plat::newImage(
        {.file = "images/blank.png", .width = w.w, .height = w.h, .x = w.x, .y = w.y}));
    plat::BodyDef def;
    def.type = plat::BodyType::Static;
    // Corner points are relative to the wall's centre. Category 2 with mask 1 limits contact to
    // bodies of category 1, so power-up balls and tokens, which are of category 4, pass through.
    def.fixtures.push_back(
        {.polygon = {-w.w / 2, -w.h / 2, w.w / 2, -w.h / 2, w.w / 2, w.h / 2, -w.w / 2, w.h / 2},
         .categoryBits = 2,
         .maskBits = 1});
    physics_->addBody(wall, def);
    walls_.push_back(wall);
  }
}

void MainGame::makeObstacles() {
  const double s = obstacleScale(app.data.ob2tier);
  catalogue30_ = obstacles::physicsData(s);
  catalogue40_ = obstacles::physicsData(s);
  catalogue45_ = obstacles::physicsData(s);
  std::array<long long, 8> offsets{};
  // Heights are drawn in one run before the loop, so making the obstacles takes eight consecutive
  // random numbers.
  for (auto& v : offsets) v = app.p.random().range(-80, 80);
  const Adt& a = app.adt;
  for (size_t i = 0; i < 8; ++i) {
    Obstacle& o = obs_[i];
    // Starting from an empty record drops the old image, ghost mark and check timer of the slot.
    o = Obstacle{};
    o.roster = &kRoster[i];
    // Picture and shapes share the scale s: at 0.5, a base half size of 30 gives 15 and a picture
    // 30 wide.
    o.half = o.roster->baseHalfSize * s;
    const std::string field = o.roster->image;
    // Names other than the three tested fall through to the triangle.
    const std::string& file = field == "cratea"     ? a.cratea
                              : field == "crateb"   ? a.crateb
                              : field == "pentagon" ? a.pentagon
                                                    : a.triangle;
    o.image = field_->insert(plat::newImage({.file = file,
                                             .width = 2 * o.half,
                                             .height = 2 * o.half,
                                             .x = launchX(),
                                             .y = cy_ + double(offsets[i])}));
    o.image->setName(o.roster->name);
    o.image->setVisible(false);
    // Comes last because it needs the roster entry and the image set above.
    setObstacleBody(o, false);
  }
}

// Picks the catalogue by base half size, with sizes other than 30 and 40 using the third, then the
// entry by name, with "frenzy" in front for a ghost. Hit listeners belong to a body, not to an
// image, so the new body gets its own whenever hits are being listened for.
void MainGame::setObstacleBody(Obstacle& o, bool ghost) {
  const ObstacleCatalogue& c = o.roster->baseHalfSize == 30   ? catalogue30_
                               : o.roster->baseHalfSize == 40 ? catalogue40_
                                                              : catalogue45_;
  const std::string entry = (ghost ? "frenzy" : "") + std::string(o.roster->name);
  plat::BodyDef def;
  // Only pentagon2 carries a name: cycles are counted by it.
  if (std::string(o.roster->name) == "pentagon2") def.name = "pentagon2";
  for (const ObstacleFixture& f : c.get(entry)) def.fixtures.push_back(f.toFixtureDef());
  physics_->addBody(o.image, def);
  o.ghost = ghost;
  // A new body keeps the obstacle's hit handler.
  if (hitAttached_) hitListeners_.push_back(onBallContact(*o.image, [this] { hit(); }));
}

// Calls fn when o begins to touch the ball; the end of a contact and touches by other bodies are
// ignored. The object must already have its body. ball_ is looked up at each event, not stored in
// the listener, so a ball made later is recognised and a missing one does no harm.
plat::ListenerId MainGame::onBallContact(const plat::DisplayObject& o, std::function<void()> fn) {
  return physics_->world().addCollisionListener(
      physics_->bodyOf(o), [this, fn = std::move(fn)](const plat::CollisionEvent& e) {
        if (e.phase == plat::CollisionPhase::Began && ball_ && e.other == physics_->bodyOf(*ball_))
          fn();
      });
}

void MainGame::makePowerUps() {
  const Adt& a = app.adt;
  // Must precede the balls: their positions come from this draw.
  restPositionDraw();
  // Both balls share the same x, as one draw serves the two, and differ in y, which puts each
  // above or below the screen.
  auto makeBall = [&](const std::string& file, double y) {
    auto img = field_->insert(
        plat::newImage({.file = file, .width = 50, .height = 50, .x = cx_ + n_.randx, .y = y}));
    img->setVisible(false);
    plat::BodyDef def;
    def.fixtures.push_back({.radius = 25,
                            .density = 0.9,
                            .friction = 0.5,
                            .bounce = 0.1,
                            .categoryBits = 4,
                            .maskBits = 1});
    physics_->addBody(img, def);
    return img;
  };
  slowBall_ = makeBall(a.slowob, n_.slowobbally);
  slowBall_->setName("slowob");
  frenzyBall_ = makeBall(a.frenzyob, n_.frenzyobbally);
  frenzyBall_->setName("frenzyob");
  registerTimer("makeslowobballvisible", stash.group().after(1000, [this] {
    slowBall_->setVisible(true);
    frenzyBall_->setVisible(true);
  }));
  for (size_t i = 0; i < 3; ++i) {
    // The first token reuses the balls' draw and the others make their own. The new values
    // overwrite those of the balls, which does not matter, since the balls are already placed.
    if (i > 0) restPositionDraw();
    auto img = field_->insert(plat::newImage(
        {.file = a.flytime, .width = 40, .height = 40, .x = launchX(), .y = cy_ + n_.randy}));
    img->setName("flytime" + std::to_string(i + 1));
    img->setVisible(false);
    plat::BodyDef def;
    def.name = img->name();
    def.fixtures.push_back({.radius = 20,
                            .density = 0.9,
                            .friction = 0.5,
                            .bounce = 0.1,
                            .categoryBits = 4,
                            .maskBits = 1,
                            .isSensor = true});
    physics_->addBody(img, def);
    flyTokens_[i] = img;
  }
}

void MainGame::restPositionDraw() {
  auto& r = app.p.random();
  // This value is replaced four draws later, but the draw still advances the generator; without it
  // the numbers that follow would differ.
  n_.randx = double(r.range(-100, 100));
  n_.randy = double(r.range(-80, 80));
  n_.randnum = int(r.range(1, 2));
  n_.randnum2 = int(r.range(1, 2));
  n_.randx = double(r.range(-100, 100));
  // A 1 puts the ball 120 above the screen, a 2 puts it 120 below: -120 or, with H at 480, 600.
  n_.slowobbally = n_.randnum == 1 ? -120 : H_ + 120;
  n_.frenzyobbally = n_.randnum2 == 1 ? -120 : H_ + 120;
}

// Creates the ring on the first call of a game and repaints the same one after that; destroyed
// drops it, so the next game gets a ring in its own layer.
void MainGame::drawLivesRing() {
  if (!lives_) {
    // Spoke i points (i + 1) degrees clockwise from straight up.
    lives_ = livesLayer_->insert(std::make_shared<plat::Spokes>(359, 14, 1, 2, 1));
    lives_->setPosition(W_ - 20, 20);
  }
  const Adt& a = app.adt;
  // K is the lost share of the circle in degrees: 3 lives of 4 give 360 - 270 = 90, none left
  // gives 360. The max keeps a tier of 0 from dividing by zero.
  int K = static_cast<int>(std::ceil(360 - 360.0 * a.curlives / std::max(1, app.data.ob3tier)));
  // With all lives left the formula gives 0, and paint is handed 1 instead.
  if (K == 0) K = 1;
  lives_->paint(K, ui::otherColor(a), ui::textColor(a));
}

// Makes the pie when there is none and otherwise repaints it, so it can be called repeatedly as K
// changes. Its size follows the width of the field.
void MainGame::drawPie(int K) {
  const Adt& a = app.adt;
  if (!pie_) {
    pie_ = pieLayer_->insert(std::make_shared<plat::Spokes>(359, 0.75 * W_, 5, 2, 1));
    pie_->setPosition(cx_, cy_);
  }
  pie_->paint(K, {a.bkgr, a.bkgg, a.bkgb, 1}, {a.dpr, a.dpg, a.dpb, 1});
}

void MainGame::removePie() {
  if (pie_) pie_->removeSelf();
  // Clearing the pointer lets the next drawPie build a new pie.
  pie_.reset();
}

void MainGame::showTimeTokens(bool replace) {
  tokens_->setTime(app.data.timetokens, replace);
}

void MainGame::showObTokens(bool replace) {
  tokens_->setOb(app.data.obtokens, replace);
}

// Stops play but leaves the obstacles, power-up balls and tokens in place; leaving takes those
// away. Obstacles lose their linear velocity and keep any spin.
void MainGame::endOfPlayCleanUp() {
  over_ = true;
  for (auto& o : obs_) physics_->world().setLinearVelocity(physics_->bodyOf(*o.image), {0, 0});
  hud_.slideOut();
  stash.cancelAll();
  if (ball_) ball_->setVisible(false);
  removeDrag();
  stash.transition("blinky").pause();
  if (cover_) cover_->removeSelf();
}

// Takes the game apart while the screen's physics stage lives on. Timers stop before the bodies
// go, so that no check runs on an obstacle that has been removed.
void MainGame::leaving() {
  App& app = this->app;
  // 1. The progression record goes; the checks stop.
  prog_.reset();
  n_.duringslowob = 0;
  // Stays at 0 during the dismantling and returns to 1 at the end.
  app.adt.nm = 0;
  stash.pause("initiateobs");
  for (auto& o : obs_) {
    // These timers are held by id in each obstacle and not by name, so they are paused one at a
    // time.
    if (o.check) stash.group().pause(*o.check);
    o.check.reset();
  }
  // 2. Both registries.
  stash.cancelAll();
  // 3. The application-wide back key again.
  app.p.systemEvents.remove(systemListener_);
  systemListener_ = 0;
  // 4. Lives for the next game.
  app.adt.curlives = app.data.ob3tier;
  // 5. Obstacles, power-up balls and flying tokens with their handlers.
  for (auto& o : obs_) {
    if (!o.image) continue;
    // The body goes before its image, which is the key the physics stage finds it by.
    physics_->removeBody(*o.image);
    o.image->removeSelf();
  }
  detachHitHandler();
  detachCollection(true);
  detachCollection(false);
  detachTokenHandlers();
  // The list holds copies of the pointers; the members themselves stay set until destroyed resets
  // them.
  for (auto& b : {slowBall_, frenzyBall_, flyTokens_[0], flyTokens_[1], flyTokens_[2]}) {
    if (!b) continue;
    physics_->removeBody(*b);
    b->removeSelf();
  }
  countdown_.reset();
  // 7. Back to rest.
  n_.nms = 0;
  app.adt.nm = 1;
  n_.ispaused = 0;
  n_.curfly = 0;
}

// Lets go of the objects that went with the view. The ring and the pie are made only when their
// pointers are empty, so keeping the old ones would leave the next game without them.
void MainGame::destroyed() {
  physics_->clear();
  walls_.clear();
  lives_.reset();
  pie_.reset();
  ball_.reset();
  for (auto& o : obs_) o = Obstacle{};
  slowBall_.reset();
  frenzyBall_.reset();
  flyTokens_ = {};
}

// Takes a snapshot of the running game for outside use, changing nothing. Round, stage and cycle
// appear only while a progression exists, which ends with leaving.
nlohmann::json MainGame::stateJson() {
  nlohmann::json g;
  if (prog_) {
    g["round"] = prog_->round;
    g["stage"] = prog_->stage;
    g["cyc"] = prog_->cyc;
  }
  nlohmann::json n = {{"ispaused", n_.ispaused},
                      {"duringpowerup", n_.duringpowerup},
                      {"duringslowob", n_.duringslowob},
                      {"duringfrenzyob", n_.duringfrenzyob},
                      {"curfly", n_.curfly},
                      {"conob", n_.conob},
                      {"contime", n_.contime},
                      {"nms", n_.nms},
                      {"obsactivated", n_.obsactivated},
                      {"obsslowed", n_.obsslowed},
                      {"initiateobs", n_.initiateobs},
                      {"exprm", n_.exprm},
                      {"exprs", n_.exprs},
                      {"readytoaddob", n_.readytoaddob},
                      {"readytoadscores", n_.readytoadscores},
                      {"randx", n_.randx},
                      {"randy", n_.randy},
                      {"randnum", n_.randnum},
                      {"randnum2", n_.randnum2},
                      {"slowobbally", n_.slowobbally},
                      {"frenzyobbally", n_.frenzyobbally}};
  // Index 0 becomes "moved1" and index 7 "moved8".
  for (int k = 0; k < 8; ++k) n["moved" + std::to_string(k + 1)] = n_.moved[size_t(k)];
  g["n"] = n;
  nlohmann::json timers = nlohmann::json::array();
  // Named timers come from the stash; the obstacles' own checks are held by id, so they are added
  // separately under their roster names if still alive.
  for (const auto& key : stash.pendingNames()) timers.push_back(key);
  for (const auto& o : obs_)
    if (o.check && stash.group().alive(*o.check)) timers.push_back(o.roster->checkTimer);
  nlohmann::json transitions = nlohmann::json::array();
  for (const auto& key : stash.runningNames()) transitions.push_back(key);
  g["timers"] = {{"timers", timers}, {"transitions", transitions}};
  nlohmann::json bodies = nlohmann::json::array();
  // Objects not made yet are passed over. Positions are on the screen, while velocities come
  // straight from the physics world.
  auto body = [&](const std::shared_ptr<plat::Image>& img, const std::string& name, bool ghost) {
    if (!img) return;
    const plat::BodyId id = physics_->bodyOf(*img);
    const plat::Point p = onScreen(*img);
    const plat::Vec2 v = physics_->world().linearVelocity(id);
    bodies.push_back({{"name", name},
                      {"x", p.x},
                      {"y", p.y},
                      {"vx", v.x},
                      {"vy", v.y},
                      {"av", physics_->world().angularVelocity(id)},
                      {"visible", img->visible()},
                      {"ghost", ghost}});
  };
  body(ball_, "ball", false);
  for (const auto& o : obs_)
    if (o.roster) body(o.image, o.roster->name, o.ghost);
  body(slowBall_, "slowob", false);
  body(frenzyBall_, "frenzyob", false);
  for (size_t i = 0; i < 3; ++i) body(flyTokens_[i], "flytime" + std::to_string(i + 1), false);
  g["bodies"] = bodies;
  if (auto c = countdownState()) {
    g["countdown"] = {
        {"kind", c->kind}, {"left", c->left}, {"total", c->total}, {"ticksLeft", c->ticksLeft}};
  } else {
    // The key is written even with no countdown, so a reader finds null and not a gap.
    g["countdown"] = nullptr;
  }
  g["ac"] = app.ac.toJson();
  return g;
}

void registerGame(App& app) {
  // The factory keeps a reference to app, which must outlive the scene list, and makes a new
  // MainGame whenever it is called.
  app.scenes().add("maingame", [&app] { return std::make_unique<MainGame>(app); });
}

}  // namespace vexil
