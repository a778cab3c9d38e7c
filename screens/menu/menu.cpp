// The main menu and the quit confirmation.
#include <memory>

#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "game/achievements.h"
#include "screens/progression/progression.h"
#include "screens/screens.h"

namespace vexil {

namespace {

using plat::Easing;

// Builds the main menu and the quit confirmation, which lead to each other through the back key.
// Both create their objects outside the visible area in build, hand each to slides with its
// resting place and times, and start the movement with slideIn at the end. Ways to another scene
// end in slideAway, and the menu's handlers first test gone(), so a second tap while leaving does
// nothing. The menu's constructor also resets the values of the last game before anything is
// drawn.
class Menu : public Screen {
 public:
  explicit Menu(App& app)
      : Screen(app, scene::kMenu,
               {.returnTo = scene::kQuitConfirmation,
                .back = Back::to(scene::kQuitConfirmation, 0),
                .prevscene = scene::kQuitConfirmation}) {
    // These live in the shared app and outlast the screens, so the last game's values would still
    // be there. A curac other than 0 would also make the achievements screen refuse to open any
    // details.
    Adt& a = app.adt;
    a.option = 0;
    a.score = 0;
    a.curtimes = 0;
    a.curobs = 0;
    a.acget = false;
    a.curac = 0;
    // Must come before the login below, whose callback changes one field and then saves the whole
    // record.
    app.loadData();
    // Tells the next game over to log in again, whatever the service answers.
    logInOnline(app, [&app] {
      // The game over screen logs in when it finds this false and then sets it to true. The
      // callback captures the app alone, not this, so an answer that arrives after the menu has
      // gone is still handled.
      app.data.gcopened = false;
      app.saveData();
    });
  }

 protected:
  void build(plat::Group& root) override {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2, cy = H / 2;
    stash.after("background", 400, [this] { app.p.stage().setBackground(theme().bkg); });
    startMenuMusic(app);
    const double low = H + ui::kAway;

    tokens_.emplace(app, root, ui::TokenBarSpec{.onTap = [this](int half) { store(half); }});
    tokens_->slideWith(slides, {.fromY = low, .outMs = 700}, {.fromY = low, .outMs = 200});
    slides.add(root.insert(ui::text(app, {.text = theme().menuTitle,
                                          .size = 72,
                                          .color = theme().title,
                                          .x = cx,
                                          .y = -ui::kAway,
                                          .titleFont = true})),
               {.toY = H * 0.22,
                .fromY = -ui::kAway,
                .inMs = 1000,
                .outMs = 800,
                .in = Easing::OutBounce,
                .out = Easing::OutBounce});
    // The click sounds on press here, so startGame plays none itself. The other buttons click on
    // release, inside go or store.
    slides.add(root.insert(ui::button(app, {.label = a.l.at("st"),
                                            .x = cx,
                                            .y = low,
                                            .fontSize = 20,
                                            .onPress = [this] { click(app); },
                                            .onRelease = [this] { startGame(); }})),
               {.toY = cy - 10, .fromY = low, .inMs = 350, .outMs = 500});
    slides.add(root.insert(ui::button(app, {.label = a.l.at("hs"),
                                            .x = cx,
                                            .y = low,
                                            .fontSize = 20,
                                            .onRelease = [this] { go(scene::kHighScores, 400); }})),
               {.toY = cy + 45, .fromY = low, .inMs = 500, .outMs = 350});

    // Shared by the icons and their tap areas so that each pair moves as one. An icon 40 high
    // centred at H - 20 ends flush with the bottom edge.
    const ui::Slide corner{.toY = H - 20, .fromY = low, .inMs = 600, .outMs = 200};
    slides.add(root.insert(plat::newImage(
                   {.file = theme().settingsbtn, .width = 40, .height = 40, .x = 20, .y = low})),
               corner);
    // The picture has no handler of its own; this area over it takes the tap. The pointer is kept
    // for the list below.
    auto settings =
        slides.add(root.insert(ui::tapArea(
                       app, {.x = 20, .y = low, .onRelease = [this] { go(scene::kInfo, 400); }})),
                   corner);
    slides.add(root.insert(plat::newImage(
                   {.file = theme().ac, .width = 40, .height = 40, .x = W - 20, .y = low})),
               corner);
    auto achievements = slides.add(
        root.insert(ui::tapArea(
            app, {.x = W - 20, .y = low, .onRelease = [this] { go(scene::kAchievements, 200); }})),
        corner);

    // The token bar and the corner taps wake up once the slide-in has settled.
    std::vector<plat::DisplayPtr> late = {settings, achievements, tokens_->pairs()[0],
                                          tokens_->pairs()[1]};
    showWhenSettled(std::move(late));
    slides.slideIn();
  }

 private:
  // The test comes before the click, so a tap during the slide-out is silent as well as without
  // effect.
  void go(const std::string& scene, double fadeMs) {
    if (gone()) return;
    click(app);
    slideAway(scene, fadeMs);
  }

  // The second game starts with the teleport lesson.
  void startGame() {
    if (gone()) return;
    // Playing again from the game over screen clears the same two flags before its scene change.
    app.sfx.backgroundplay = 0;
    app.sfx.levelbgplay = 0;
    // Only a count of exactly 1 leads to the lesson: with 0, or with 2 and more, the game starts
    // at once.
    slideAway(app.data.gamesplayed == 1 ? scene::kTutorialGift : scene::kGame, 400);
  }

  // The first visit to the store goes through its tutorial pages.
  void store(int option) {
    // The option is the tapped half of the token bar, and storeEntrance turns it into the scene to
    // open.
    if (gone()) return;
    click(app);
    slideAway(storeEntrance(app, option), 400);
  }

  // Empty until build, since the bar needs the root group that the constructor does not have.
  std::optional<ui::TokenBar> tokens_;
};

class QuitConfirmation : public Screen {
 public:
  explicit QuitConfirmation(App& app)
      : Screen(app, scene::kQuitConfirmation,
               {.console = "",
                .returnTo = scene::kMenu,
                .back = Back::own(),
                .clears = kClearsScore}) {
    app.loadData();
  }

  // The back key, the back button and the No button all end in no(), so only the Yes button can
  // quit.
  void back() override { no(); }

 protected:
  void build(plat::Group& root) override {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H;
    // The bar is 80 high and centred at 40, so it rests against the top edge. The back button
    // shares the slide and stays on it.
    const ui::Slide above{.toY = 40, .fromY = -ui::kAway, .inMs = 400, .outMs = 400};
    const ui::Slide below{.toY = H / 2 + 40, .fromY = H + ui::kAway, .inMs = 400, .outMs = 400};
    slides.add(
        root.insert(plat::newImage(
            {.file = theme().button, .width = W, .height = 80, .x = W / 2, .y = -ui::kAway})),
        above);
    // Takes the leftmost 80 of the bar, which is why the question beside it is centred at (W + 80)
    // / 2: with W = 480 that is 280, the middle of 80 to 480.
    slides.add(
        root.insert(ui::imageButton(
            app, ui::Face::Back,
            {.width = 80, .height = 80, .x = 40, .y = -ui::kAway, .onRelease = [this] { no(); }})),
        above);
    // Centred in the part of the bar the back button leaves free.
    slides.add(root.insert(ui::text(app, {.text = a.l.at("qg"),
                                          .size = 36,
                                          .color = theme().text,
                                          .x = (W + 80) / 2,
                                          .y = -ui::kAway})),
               {.toY = 40 + a.ishift, .fromY = -ui::kAway, .inMs = 400, .outMs = 400});
    // Only asks the system to exit: there is no slide-out and no scene change on this path.
    slides.add(
        root.insert(ui::button(app, {.label = a.l.at("y"),
                                     .width = 100,
                                     .x = W / 3,
                                     .y = H + ui::kAway,
                                     .fontSize = double(a.buttonTextSize),
                                     .onRelease = [this] { app.p.system().requestExit(); }})),
        below);
    // The answers are centred at one and two thirds of the width. With W = 480 that is 160 and
    // 320, and buttons 100 wide leave 60 between them.
    slides.add(root.insert(ui::button(app, {.label = a.l.at("n"),
                                            .width = 100,
                                            .x = 2 * W / 3,
                                            .y = H + ui::kAway,
                                            .fontSize = double(a.buttonTextSize),
                                            .onRelease = [this] { no(); }})),
               below);
    slides.slideIn();
  }

  void leaving() override { app.returnTo = scene::kMenu; }

 private:
  // The fade of 400 lasts as long as the slide-outs given in build.
  void no() { slideAway(scene::kMenu, 400); }
};

}  // namespace

// Each factory call constructs a new screen, so the resets in the Menu constructor run every time.
// The factories hold the app by reference, so it has to outlive them.
void registerMenu(App& app) {
  app.scenes().add(scene::kMenu, [&app] { return std::make_unique<Menu>(app); });
  app.scenes().add(scene::kQuitConfirmation,
                   [&app] { return std::make_unique<QuitConfirmation>(app); });
}

}  // namespace vexil
