// The main menu and the quit confirmation.
#include <memory>

#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "screens/screens.h"

namespace vexil {

namespace {

using plat::Easing;

// Shows the main menu and leads from it to the other scenes. The constructor clears what the last
// game left in app.adt, loads the saved data and then starts the login, whose callbacks save that
// data again. create() puts the title, buttons and corner icons outside the screen and slides them
// in, and slideOut() sends them back before a scene change. The delayed steps that create() starts
// are cancelled in exit(). Back leads to the quit confirmation, whose "no" returns here.
class Menu : public Screen {
 public:
  explicit Menu(App& app) : Screen(app, "menu") {
    Adt& a = app.adt;
    a.option = 0;
    a.score = 0;
    a.curtimes = 0;
    a.curobs = 0;
    a.acget = false;
    a.curac = 0;
    app.loadData();
    login();
  }

  void create(plat::Group& view) override {
    App& app = this->app;
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2;
    // The colours are read when the step runs, 400 ms from now, not when it is scheduled.
    stashAfter("background", 400, [&app] {
      app.p.stage().setBackground({app.adt.bkgr, app.adt.bkgg, app.adt.bkgb, 1});
    });
    startMenuMusic(app);

    bottomBar_ = view.insert(ui::image(a.button, W, 40, cx, H - 20));
    title_ = view.insert(ui::text(app, a.title, true, 72, ui::titleColor(a), cx, -700));

    // The click belongs to the press here, so startGame() plays none. The other buttons act on
    // release and get their click from leave() or store().
    start_ = view.insert(ui::button(app, {.label = a.l.at("st"),
                                          .x = cx,
                                          .y = H + 700,
                                          .fontSize = 20,
                                          .onPress = [&app] { click(app); },
                                          .onRelease = [this] { startGame(); }}));
    scores_ = view.insert(ui::button(
        app, {.label = a.l.at("hs"), .x = cx, .y = H + 700, .fontSize = 20, .onRelease = [this] {
                leave("highscores", 400);
              }}));

    // The icon is just an image; the tap area over it takes the touch. Both start at the same
    // point and must move together.
    settingsIcon_ = view.insert(ui::image(a.settingsbtn, 40, 40, 20, H + 700));
    settingsTap_ =
        view.insert(ui::tapArea(app, 40, 40, 20, H + 700, [this] { leave("info", 400); }));
    acIcon_ = view.insert(ui::image(a.ac, 40, 40, W - 20, H + 700));
    acTap_ = view.insert(
        ui::tapArea(app, 40, 40, W - 20, H + 700, [this] { leave("achievements", 200); }));

    // Each half spans from the icon at its end to the middle of the bar.
    const double half = W / 2 - 40;
    // With W = 480, half is 200: this area covers 40 to 240 around x = 140, and the next one
    // covers 240 to 440 around x = 340. They meet at the middle and leave the 40 at each end to
    // the corner icons.
    view.insert(ui::tapArea(app, half, 40, 40 + half / 2, H - 20, [this] { store(0); }));
    view.insert(ui::tapArea(app, half, 40, W - 40 - half / 2, H - 20, [this] { store(1); }));
    // The token pairs are placed at their final spot at once. They have no slide in and simply
    // appear when the "show" step runs.
    time_ = ui::tokenPair(app, a.timetokenbtn, app.data.timetokens, 24, H - 20);
    ob_ = ui::tokenPair(app, a.obtokenbtn, app.data.obtokens, 24, H - 20);
    ui::placeTokenPair(app, time_, true, 40);
    ui::placeTokenPair(app, ob_, false, 40);
    view.insert(time_.group);
    view.insert(ob_.group);

    // Hidden until 760 ms, which is after the 600 ms slide of the corner icons and their tap areas
    // has ended.
    for (const plat::DisplayPtr& o : late()) o->setVisible(false);
    stashAfter("show", 760, [this] {
      for (const plat::DisplayPtr& o : late()) o->setVisible(true);
    });

    // An empty x keeps the object in its column, so just y moves. The title drops from -700 to 22%
    // of the height, for example 70.4 on a screen 320 high.
    ui::slide(app, title_, std::nullopt, H * 0.22, 1000, Easing::OutBounce);
    ui::slide(app, start_, std::nullopt, cy() - 10, 350);
    ui::slide(app, scores_, std::nullopt, cy() + 45, 500);
    for (const plat::DisplayPtr& o :
         std::vector<plat::DisplayPtr>{settingsIcon_, settingsTap_, acIcon_, acTap_})
      ui::slide(app, o, std::nullopt, H - 20, 600);

    app.adt.backscene = [&app] { app.gotoScene("menud"); };
  }

  void enter() override { standardEnter("Menu Scene", "menud"); }

  // The "show" step reaches this screen through its captured pointer, so it must not fire once the
  // menu has been left.
  void exit() override {
    app.scenes().purgeAll();
    app.scenes().prevscene = "menud";
    cancelStash();
  }

 private:
  double cy() const { return app.p.area().H / 2.0; }

  // Shared by the two loops in create(), so that what is hidden at the start is exactly what is
  // shown later.
  std::vector<plat::DisplayPtr> late() const {
    return {time_.group, ob_.group, settingsTap_, acTap_};
  }

  // Starts the service and asks for the local player. On Android a user login comes in between,
  // and lost() may run up to three times, once at each level of callbacks; repeating it does no
  // harm as it writes the same value. The callbacks hold the app and the service but not the
  // screen, because an answer can arrive after the menu is gone.
  void login() {
    App& app = this->app;
    auto& gs = app.p.gameService();
    auto lost = [&app] {
      // Makes the next game over log in again.
      app.data.gcopened = false;
      app.saveData();
    };
    if (app.p.device().platform == "android") {
      gs.init("google", [&gs, lost](const nlohmann::json&) {
        gs.request("login", {{"userInitiated", true}}, [&gs, lost](const nlohmann::json&) {
          gs.request("loadLocalPlayer", nlohmann::json::object(),
                     [lost](const nlohmann::json&) { lost(); });
          lost();
        });
        lost();
      });
    } else {
      gs.init("gamecenter", [&gs, lost](const nlohmann::json&) {
        gs.request("loadLocalPlayer", nlohmann::json::object(), nullptr);
        lost();
      });
    }
  }

  // Returns the objects to where create() started them. The token pairs go below the screen too,
  // although they never slid in from there. Times differ per object: the icons are away in 200 ms,
  // the title takes 800.
  void slideOut() {
    const double H = app.p.area().H;
    ui::slide(app, bottomBar_, std::nullopt, H + 700, 700);
    for (const plat::DisplayPtr& o : std::vector<plat::DisplayPtr>{
             settingsIcon_, settingsTap_, acIcon_, acTap_, time_.group, ob_.group})
      ui::slide(app, o, std::nullopt, H + 700, 200);
    ui::slide(app, title_, std::nullopt, -700, 800, Easing::OutBounce);
    ui::slide(app, start_, std::nullopt, H + 700, 500);
    ui::slide(app, scores_, std::nullopt, H + 700, 350);
  }

  void leave(const std::string& scene, double fadeMs) {
    slideOut();
    click(app);
    app.gotoScene(scene, fadeMs);
  }

  // The two music flags are zeroed before the scene change. Only a count of exactly 1 leads to
  // "initial7"; 0, 2 and above go to "maingame".
  void startGame() {
    slideOut();
    app.sfx.backgroundplay = 0;
    app.sfx.levelbgplay = 0;
    app.gotoScene(app.data.gamesplayed == 1 ? "initial7" : "maingame", 400);
  }

  // option is 0 for the left half of the bar and 1 for the right, and stays in app.adt for the
  // scene that follows. The first visit is recorded and saved before leaving, so "initial4" is
  // taken once and later taps go to "buystuff".
  void store(int option) {
    click(app);
    slideOut();
    app.adt.option = option;
    if (app.data.visitedstore == 0) {
      app.data.visitedstore = 1;
      app.saveData();
      app.gotoScene("initial4", 400);
    } else {
      app.gotoScene("buystuff", 400);
    }
  }

  std::shared_ptr<plat::Image> bottomBar_, settingsIcon_, acIcon_;
  std::shared_ptr<plat::Text> title_;
  std::shared_ptr<plat::Button> start_, scores_, settingsTap_, acTap_;
  ui::TokenPair time_, ob_;
};

// Asks whether to quit: "yes" requests the exit, while "no", the back button and the back action
// all go through no().
class QuitConfirmation : public Screen {
 public:
  explicit QuitConfirmation(App& app) : Screen(app, "menud") { app.loadData(); }

  void create(plat::Group& view) override {
    App& app = this->app;
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H;
    // The bar is 80 high and comes to rest with its centre at y = 40, so its top edge meets the
    // top of the screen.
    bar_ = view.insert(ui::image(a.button, W, 80, W / 2, -700));
    back_ = view.insert(plat::newButton({.defaultFile = a.backbtn,
                                         .overFile = a.backbtnover,
                                         .width = 80,
                                         .height = 80,
                                         .x = 40,
                                         .y = -700,
                                         .onRelease = [this] { no(); }}));
    // Centred in the part of the bar the back button leaves free.
    question_ =
        view.insert(ui::text(app, a.l.at("qg"), false, 36, ui::textColor(a), (W + 80) / 2, -700));
    // The two answers stand at one and two thirds of the width, for example 160 and 320 on a width
    // of 480.
    yes_ = view.insert(ui::button(app, {.label = a.l.at("y"),
                                        .width = 100,
                                        .x = W / 3,
                                        .y = H + 700,
                                        .fontSize = double(a.bt),
                                        .onRelease = [&app] { app.p.system().requestExit(); }}));
    no_ = view.insert(ui::button(app, {.label = a.l.at("n"),
                                       .width = 100,
                                       .x = 2 * W / 3,
                                       .y = H + 700,
                                       .fontSize = double(a.bt),
                                       .onRelease = [this] { no(); }}));
    ui::slide(app, bar_, std::nullopt, 40, 400);
    ui::slide(app, back_, std::nullopt, 40, 400);
    ui::slide(app, question_, std::nullopt, 40 + a.ishift, 400);
    ui::slide(app, yes_, std::nullopt, H / 2 + 40, 400);
    ui::slide(app, no_, std::nullopt, H / 2 + 40, 400);
    // Takes the place of the menu's back action, which would lead to this very scene.
    app.adt.backscene = [this] { no(); };
  }

  void enter() override {
    app.scenes().purge(app.scenes().previous());
    app.scenes().returnTo = "menu";
  }

  void exit() override {
    app.scenes().purgeAll();
    app.adt.score = 0;
    app.scenes().returnTo = "menu";
  }

 private:
  // Reverses the slides of create() in 400 ms, the same time as the fade. The pointers are
  // converted one by one because the braced list needs a single element type.
  void no() {
    const double H = app.p.area().H;
    for (const plat::DisplayPtr& o :
         {plat::DisplayPtr(bar_), plat::DisplayPtr(back_), plat::DisplayPtr(question_)})
      ui::slide(app, o, std::nullopt, -700, 400);
    ui::slide(app, yes_, std::nullopt, H + 700, 400);
    ui::slide(app, no_, std::nullopt, H + 700, 400);
    app.gotoScene("menu", 400);
  }

  std::shared_ptr<plat::Image> bar_;
  std::shared_ptr<plat::Button> back_, yes_, no_;
  std::shared_ptr<plat::Text> question_;
};

}  // namespace

// Each factory builds a new screen when called, so the constructors run again and reload the data.
// They keep a reference to app, which must outlive the scene list.
void registerMenu(App& app) {
  app.scenes().add("menu", [&app] { return std::make_unique<Menu>(app); });
  app.scenes().add("menud", [&app] { return std::make_unique<QuitConfirmation>(app); });
}

}  // namespace vexil
