// The tutorial's practice screens: dragging the ball out of a crate's way, and teleporting it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/exactmath.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/ui.h"
#include "game/field.h"
#include "game/gifts.h"
#include "game/obstacles.h"
#include "platform/physics_stage.h"
#include "screens/screens.h"

namespace vexil {

namespace {

using plat::Easing;

constexpr double kBallX = 50;      // the ball's place, at mid-height
constexpr double kLineSize = 28;   // the line beside the ball
constexpr double kHintSize = 24;   // the teleport lesson's lines at the top and bottom
constexpr double kHintInset = 50;  // from the field's edges to those lines' centres
constexpr double kCostSize = 26;   // the cost notice
constexpr double kCrateHalf = 30;  // the crate's picture; its body is scaled, the picture not
constexpr double kCrateGone = 81;  // beyond this past an edge the crate has passed the ball

// The lessons' ball is a little smaller than the game's.
double lessonBallRadius(int ob1tier) {
  return 30 / plat::exact::pow(ob1tier + 1.0, 0.25);
}

nlohmann::json position(const std::shared_ptr<plat::Image>& o) {
  if (!o) return nullptr;
  return {{"x", o->x()}, {"y", o->y()}};
}

// What both lessons share: their physics world, made once per load of the module and left
// running, the ball, the walls, the token bar and the line beside the ball.
class Lesson : public Screen {
 protected:
  Lesson(App& app, const std::string& name)
      : Screen(app, name, {.returnTo = scene::kMenu, .purge = Purge::Game}) {
    app.loadData();
    physics_ = std::make_unique<plat::PhysicsStage>(app.p, 60);
  }
  ~Lesson() override { physics_->clear(); }

  plat::PhysicsWorld& world() { return physics_->world(); }
  plat::BodyId ballBody() const { return ball_ ? physics_->bodyOf(*ball_) : plat::BodyId{}; }

  void makeBall(plat::Group& root) {
    const double r = lessonBallRadius(app.data.ob1tier);
    ball_ = root.insert(ui::image({.file = theme().ball,
                                   .width = 2 * r,
                                   .height = 2 * r,
                                   .x = kBallX,
                                   .y = app.p.area().H / 2.0,
                                   .name = "ball"}));
    plat::BodyDef def;
    def.fixedRotation = true;
    def.fixtures.push_back({.radius = r, .density = 0.9, .friction = 0.5, .bounce = 0.1});
    physics_->addBody(ball_, def);
  }

  // Invisible walls along the edges that stop the ball, never the crate.
  void makeWalls(plat::Group& root, double bottom) {
    struct Wall {
      double x, y, w, h;
    };
    // Longer than the page either way, so that no corner lets the ball out.
    const double W = app.p.area().W, H = app.p.area().H, reach = 2 * std::max(W, H);
    for (const Wall& w : {Wall{W / 2, 0, reach, 1}, Wall{W / 2, bottom, reach, 1},
                          Wall{0, H / 2, 1, reach}, Wall{W, H / 2, 1, reach}}) {
      addWall(root, *physics_, w.x, w.y, w.w, w.h);
    }
  }

  // The line right of the ball, broken into even lines where it is too wide for the room there.
  std::shared_ptr<plat::Group> besideBall(plat::Group& root, const std::string& key) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H;
    const double left = kBallX + ball_->width() / 2 + 10, width = W - left - 10;
    auto group = root.insert(plat::newGroup());
    std::vector<std::string> lines = ui::wrap(app, a.l.at(key), kLineSize, width);
    // Lines of about one length, not a long one over a last word or character.
    for (double narrower = width - 4; lines.size() > 1 && narrower > 0; narrower -= 4) {
      std::vector<std::string> tried = ui::wrap(app, a.l.at(key), kLineSize, narrower);
      if (tried.size() != lines.size()) break;
      lines = std::move(tried);
    }
    const std::vector<double> ys = ui::Column::around(H / 2, lines.size(), kLineSize * 1.2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto t = group->insert(ui::text(app, {.text = lines[i],
                                            .size = kLineSize,
                                            .color = theme().title,
                                            .x = left + width / 2,
                                            .y = ys[i]}));
      ui::fitWidth(*t, width);
    }
    return group;
  }

  // The bar and its two counts, shifted down by `shift`; no half of it is a store entry here.
  void makeTokenBar(plat::Group& root, double shift) {
    const Adt& a = app.adt;
    tokens_.emplace(app, root, ui::TokenBarSpec{.size = double(a.countTextSize)});
    bar_ = tokens_->bar();
    bar_->setY(bar_->y() + shift);
    for (const auto& pair : tokens_->pairs()) pair->setY(pair->y() + shift);
  }

  void showObTokens() { tokens_->setOb(app.data.obtokens); }

  void leaving() override { physics_->clear(); }

  void destroyed() override {
    ball_.reset();
    bar_.reset();
    tokens_.reset();
  }

  std::unique_ptr<plat::PhysicsStage> physics_;
  std::shared_ptr<plat::Image> ball_, bar_;
  std::optional<ui::TokenBar> tokens_;
};

// "initial3": one crate crosses the field; the player drags the ball out of its way.
class DragLesson : public Lesson {
 public:
  explicit DragLesson(App& app) : Lesson(app, scene::kDragLesson) {}

  nlohmann::json stateJson() override {
    return {{"isstarted", isstarted_},
            {"step", nullptr},
            {"ball", position(ball_)},
            {"crate", position(crate_)}};
  }

 protected:
  void build(plat::Group& root) override {
    const double W = app.p.area().W, H = app.p.area().H;
    isstarted_ = 0;
    joint_ = {};
    makeWalls(root, H);
    makeBall(root);
    line_ = besideBall(root, "ini3");
    crate_ = root.insert(ui::image({.file = theme().cratea,
                                    .width = 2 * kCrateHalf,
                                    .height = 2 * kCrateHalf,
                                    .x = W + 2 * kCrateHalf,
                                    .y = H / 2,
                                    .name = "cratea"}));
    crate_->setRotation(-20);
    plat::BodyDef def;
    const double scale = 1 / plat::exact::pow(std::max(1, app.data.ob2tier), 0.25);
    const ObstacleCatalogue catalogue = obstacles::physicsData(scale);
    for (const ObstacleFixture& f : catalogue.get("cratea"))
      def.fixtures.push_back(f.toFixtureDef());
    physics_->addBody(crate_, def);
    makeTokenBar(root, H + ui::kAway);

    ball_->setTouchListener([this](const plat::TouchEvent& e) { return touch(e); });
    const plat::BodyId ball = ballBody();
    listening.add(
        world().listen(physics_->bodyOf(*crate_), [this, ball](const plat::CollisionEvent& e) {
          if (e.phase == plat::CollisionPhase::Began && e.other == ball) failed();
        }));
    listening.add(app.p.frames.listen([this](const plat::FrameEvent&) { check(); }));
  }

  void destroyed() override {
    crate_.reset();
    line_.reset();
    Lesson::destroyed();
  }

 private:
  bool touch(const plat::TouchEvent& e) {
    const plat::BodyId ball = ballBody();
    switch (e.phase) {
      case plat::TouchPhase::Began:
        app.p.input().setFocus(ball_);
        if (isstarted_ == 0) launch();
        world().destroyJoint(joint_);
        // The engine's default pull, a thousand times the ball's mass, held at its centre.
        joint_ =
            world().createTouchJoint(ball, {ball_->x(), ball_->y()}, 1000 * world().mass(ball));
        break;
      case plat::TouchPhase::Moved:
        world().setTarget(joint_, {e.x, e.y});
        break;
      case plat::TouchPhase::Ended:
      case plat::TouchPhase::Cancelled:
        app.p.input().setFocus(nullptr);
        world().destroyJoint(joint_);
        joint_ = {};
        // Once the joint's last pull has been stepped, the ball stays where it was let go.
        stash.after("stopball", 1, [this] { world().setLinearVelocity(ballBody(), {0, 0}); });
        break;
    }
    return true;
  }

  void launch() {
    line_->setVisible(false);
    const plat::BodyId crate = physics_->bodyOf(*crate_);
    world().applyLinearImpulse(crate, {-7, 0});
    world().setAngularVelocity(crate, -40);
    isstarted_ = 1;
  }

  void check() {
    const double H = app.p.area().H, x = crate_->x(), y = crate_->y();
    if (x < -kCrateGone || y < -kCrateGone || y > H + kCrateGone) passed();
  }

  void passed() {
    listening.clear();
    // Paid once ever, not at every pass: a player who goes through the lesson again (the
    // first launch interrupted and started over) is not paid again.
    payGift(app, Gift::DragLesson, 1);
    ball_->setTouchListener(nullptr);
    app.p.input().setFocus(nullptr);
    world().destroyJoint(joint_);
    joint_ = {};
    world().setLinearVelocity(ballBody(), {0, 0});

    const double H = app.p.area().H;
    showObTokens();
    ui::slide(view, bar_, std::nullopt, H - ui::kTokenBar / 2, 700, Easing::InOutExpo);
    for (const auto& pair : tokens_->pairs())
      ui::slide(view, pair, std::nullopt, H - ui::kTokenBar / 2, 700, Easing::InOutExpo);
    stash.after("fadeball", 800, [this] {
      stash.to(ball_, {.alpha = 0, .time = 300, .onComplete = [this] {
                         leave(scene::kMenu, 0, {}, App::Cause::Automatic);
                       }});
    });
  }

  // The only body the crate can touch is the ball.
  void failed() {
    listening.clear();
    leave(scene::kRestartDragLesson, 400, {}, App::Cause::Automatic);
  }

  std::shared_ptr<plat::Image> crate_;
  std::shared_ptr<plat::Group> line_;
  plat::JointId joint_;
  int isstarted_ = 0;  // 1 once the crate has been launched
};

// "initial8": double taps move the ball; the first three cost what a teleport costs in a game.
class TeleportLesson : public Lesson {
 public:
  explicit TeleportLesson(App& app) : Lesson(app, scene::kTeleportLesson) {}

  nlohmann::json stateJson() override {
    return {{"isstarted", nullptr}, {"step", step_}, {"ball", position(ball_)}, {"crate", nullptr}};
  }

 protected:
  void build(plat::Group& root) override {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2, cy = H / 2;
    step_ = 1;
    // The field above the token bar: the ball stays in it, and taps in it teleport.
    const ui::Column field{0, H - ui::kTokenBar};
    // Beneath everything, so that the ball and the lines let the taps through.
    tapArea_ = root.insert(plat::newImage({.file = "images/blank.png",
                                           .width = W,
                                           .height = field.bottom - field.top - 10,
                                           .x = cx,
                                           .y = field.middle()}));
    tapArea_->setTapListener([this](const plat::TapEvent& e) { return doubleTap(e); });
    makeWalls(root, field.bottom - 2);
    makeBall(root);
    first_ = besideBall(root, "ini81");
    top_ = hint(root, a.l.at("ini82"), field.top + kHintInset);
    bottom_ = hint(root, a.l.at("ini83"), field.bottom - kHintInset);
    makeTokenBar(root, 0);

    notice_ = root.insert(plat::newGroup());
    notice_->setVisible(false);
    for (const auto& [key, y] : {std::pair{"ini851", cy - 45}, std::pair{"ini852", cy - 15}}) {
      auto t = notice_->insert(ui::text(
          app, {.text = a.l.at(key), .size = kCostSize, .color = theme().title, .x = cx, .y = y}));
      ui::fitWidth(*t, W - 20);
    }
    notice_->insert(ui::button(app, {.label = a.l.at("ini5c"),
                                     .width = 64,
                                     .height = 29,
                                     .x = cx,
                                     .y = cy + 30,
                                     .fontSize = 18,
                                     .onRelease = [this] { leave(scene::kGame, 400); }}));
  }

  void destroyed() override {
    tapArea_.reset();
    first_.reset();
    top_.reset();
    bottom_.reset();
    notice_.reset();
    Lesson::destroyed();
  }

 private:
  std::shared_ptr<plat::Text> hint(plat::Group& root, const std::string& text, double y) {
    const double W = app.p.area().W;
    auto t = root.insert(ui::text(
        app, {.text = text, .size = kHintSize, .color = theme().title, .x = W / 2, .y = y}));
    ui::fitWidth(*t, W - 20);
    t->setVisible(false);
    return t;
  }

  bool doubleTap(const plat::TapEvent& e) {
    if (e.numTaps != 2) return true;
    if (app.data.obtokens < 10) return true;
    const plat::Point centre = ball_->localToContent(0, 0);
    // The last teleport is the lesson's treat; one onto the ball itself moves nothing.
    const bool free = step_ == 4 || (e.x == centre.x && e.y == centre.y);
    if (!free) {
      app.data.obtokens -= 10;
      app.saveData();
      showObTokens();
    }
    const plat::Point at = ball_->parent()->contentToLocal(e.x, e.y);
    ball_->setPosition(at.x, at.y);
    switch (step_) {
      case 1:
        first_->setVisible(false);
        top_->setVisible(true);
        break;
      case 2:
        top_->setVisible(false);
        bottom_->setVisible(true);
        break;
      case 3:
        top_->setText(app.adt.l.at("ini84"));
        top_->setSize(kHintSize);
        ui::fitWidth(*top_, app.p.area().W - 20);
        top_->setVisible(true);
        bottom_->setVisible(false);
        break;
      case 4:
        notice_->setVisible(true);
        tapArea_->setTapListener(nullptr);
        top_->setVisible(false);
        ball_->setVisible(false);
        break;
    }
    ++step_;
    return true;
  }

  std::shared_ptr<plat::Image> tapArea_;
  std::shared_ptr<plat::Group> first_, notice_;
  std::shared_ptr<plat::Text> top_, bottom_;
  int step_ = 1;  // the double taps acted on, from 1
};

}  // namespace

void registerLessons(App& app) {
  app.scenes().add(scene::kDragLesson, [&app] { return std::make_unique<DragLesson>(app); });
  app.scenes().add(scene::kTeleportLesson,
                   [&app] { return std::make_unique<TeleportLesson>(app); });
}

}  // namespace vexil
