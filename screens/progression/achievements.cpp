// The achievements screen: the nine achievements as a grid, the details of one, and the
// rewards that were not taken on the unlock notice.
#include <memory>
#include <optional>
#include <vector>

#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "game/achievements.h"
#include "screens/progression/progression.h"

namespace vexil {

namespace {

using plat::Easing;

// Shows the nine achievements as a grid and the details of one in a panel, the two groups sliding
// past each other sideways. The shared app.adt.curac decides which is in front: 0 means the grid,
// and 1 to 9 the achievement whose details are open. openDetails sets it and fills the panel,
// takeIt collects that achievement's reward and schedules the close, and closeDetails sets it back
// to 0. Tidying up and closing run on named timers, which must be cancelled when a newer action
// overtakes them.
class AchievementsScreen : public Screen {
 public:
  // openDetails does nothing unless curac is 0, so the screen has to be entered with it cleared.
  explicit AchievementsScreen(App& app)
      : Screen(app, scene::kAchievements,
               {.returnTo = scene::kMenu,
                .back = Back::own(),
                .prevscene = Prevscene::itself(),
                .clears = kClearsScore,
                .clearsOnEntry = kClearsCurac}) {}

  // The back key closes the details, open or not, and then leaves as the back button does.
  void back() override {
    // The wait of 300 outlasts the 200 that closeDetails needs to slide the panel away and hide
    // its contents. The click sounds twice, once for the close and once in toMenu.
    if (gone()) return;
    closeDetails();
    stash.after("leave", 300, [this] { toMenu(); });
  }

  nlohmann::json stateJson() override {
    nlohmann::json won = nlohmann::json::array();
    for (bool a : app.ac.a) won.push_back(a);
    nlohmann::json panel = nullptr;
    // The pointers are tested because they are null until buildPanel has run. At most one of the
    // three objects is visible at a time, so the order of these tests does not matter.
    if (lock_ && lock_->visible()) panel = "lock";
    if (reward_.group && reward_.group->visible()) panel = "reward";
    if (check_ && check_->visible()) panel = "checkmark";
    // The two numbers differ during a close: curac is 0 at once, while shown_ keeps its value for
    // another 200 ms, so the reward is still reported while the panel slides out. With shown_ at 0
    // there is no achievement to look up.
    return {{"details", app.adt.curac},
            {"panel", panel},
            {"reward", shown_ ? achievement(shown_).reward : 0},
            {"won", won}};
  }

 protected:
  void build(plat::Group& root) override {
    shown_ = 0;
    // The records are read before the grid is built, because buildGrid picks each button's look
    // from app.ac just once.
    app.loadData();
    app.loadAc();
    settleRewards(app);
    app.best();
    // Also those won without a notice, and unlocks that never reached the service.
    for (int n = 1; n <= 9; ++n)
      if (app.ac.a[std::size_t(n - 1)]) unlockOnline(app, n, false);

    // The grid waits on the left and the panel on the right. Opening details moves both to the
    // left, closing moves both to the right.
    grid_ = root.insert(plat::newGroup());
    grid_->setX(-ui::kAway);
    buildGrid();
    panel_ = root.insert(plat::newGroup());
    panel_->setX(ui::kAway);
    buildPanel();
    buildTopBar(root);

    slides.slideIn();
    // The handle is kept so that a tap during these 600 ms can stop the slide in moveViews.
    gridMove_ = ui::slide(view, grid_, 0, std::nullopt, 600);
  }

 private:
  void buildTopBar(plat::Group& root) {
    const ui::TopBar bar = ui::topBar(app, root, slides,
                                      {.title = app.adt.l.at("ac"),
                                       .titleSize = 35,
                                       .height = ui::kRecordsBar,
                                       .onBack = [this] { toMenu(); },
                                       .right = ui::TopBarSpec::Right::Online,
                                       .onRight = [this] { online(); }});
    // Kept because opening and closing the details swap this button with the one below.
    back_ = bar.back;
    // Lies on the first one and takes its place while the details are open.
    detailsBack_ = slides.add(root.insert(ui::imageButton(app, ui::Face::Back,
                                                          {.width = ui::kRecordsBar,
                                                           .height = ui::kRecordsBar,
                                                           .x = ui::kRecordsBar / 2,
                                                           .y = -ui::kAway,
                                                           .onRelease =
                                                               [this] {
                                                                 // closeDetails does not test gone() itself, so its
                                                                 // callers have to.
                                                                 if (!gone()) closeDetails();
                                                               }})),
                              bar.slide);
    detailsBack_->setVisible(false);
  }

  // Three rows of three filling the area under the top bar; styled once, by the flags read
  // when the screen was built.
  void buildGrid() {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H;
    const double rowH = (H - ui::kRecordsBar) / 3;
    for (int n = 1; n <= 9; ++n) {
      // Achievements count from 1, while rows, columns and the flags count from 0. Number 6 gives
      // row 1 and column 2, so its button is centred at 5/6 of the width and one and a half rows
      // below the bar. Columns lie W / 3 apart and buttons are W / 4 wide, which leaves W / 12
      // between them.
      const int row = (n - 1) / 3, col = (n - 1) % 3;
      const bool won = app.ac.a[std::size_t(n - 1)];
      const plat::Color label = won ? theme().act : theme().nact;
      // An achievement not yet won gets other colours and another picture but can still be tapped:
      // its details show the lock.
      grid_->insert(plat::newButton({.defaultFile = won ? theme().button : theme().nacbtn,
                                     .overFile = theme().buttonover,
                                     .label = a.l.at(achievement(n).title),
                                     .font = a.font,
                                     .fontSize = W / 32,
                                     .labelColor = label,
                                     .labelColorOver = theme().textover,
                                     .labelYOffset = a.labelShift + a.ishift,
                                     .width = W / 4,
                                     .height = H * 0.16,
                                     .x = W * (2 * col + 1) / 6,
                                     .y = ui::kRecordsBar + rowH * (row + 0.5),
                                     .onRelease = [this, n] { openDetails(n); }}));
    }
  }

  // Creates the objects once, without content; openDetails fills them for each achievement. Lock,
  // checkmark and reward button share one spot, so they have to be shown one at a time.
  void buildPanel() {
    const double W = app.p.area().W, H = app.p.area().H;
    title_ = panel_->insert(
        ui::text(app, {.text = "", .size = 55, .color = theme().text, .x = W / 2, .y = H * 0.3}));
    description_ = panel_->insert(plat::newGroup());
    const double spot = H * 0.62;
    lock_ = panel_->insert(
        plat::newImage({.file = theme().lock, .width = 50, .height = 50, .x = W / 2, .y = spot}));
    check_ = panel_->insert(plat::newImage(
        {.file = theme().checkmark, .width = 50, .height = 50, .x = W / 2, .y = spot}));
    reward_ = ui::amountButton(
        app, {.width = W / 4, .x = W / 2, .y = spot, .onRelease = [this] { takeIt(); }});
    // amountButton is not given the panel, so its group is inserted here to slide along with the
    // rest.
    panel_->insert(reward_.group);
    hideSpot();
  }

  void hideSpot() {
    for (const plat::DisplayPtr& o : spot()) o->setVisible(false);
  }
  std::vector<plat::DisplayPtr> spot() const { return {lock_, check_, reward_.group}; }
  void showReward(bool visible) { reward_.group->setVisible(visible); }

  // The old movements are cancelled first. Otherwise a close soon after an open would leave two
  // transitions pulling the same group to different places.
  void moveViews(double gridX, double panelX) {
    gridMove_.cancel();
    panelMove_.cancel();
    gridMove_ = ui::slide(view, grid_, gridX, std::nullopt, 200);
    panelMove_ = ui::slide(view, panel_, panelX, std::nullopt, 200);
  }

  void openDetails(int n) {
    // A second finger on another button, or a double tap, finds curac already set and is ignored.
    if (app.adt.curac != 0 || gone()) return;
    // A close that is still tidying up must not hide what this one shows.
    stash.cancel("hide");
    app.adt.curac = n;
    shown_ = n;
    back_->setVisible(false);
    detailsBack_->setVisible(true);
    moveViews(-ui::kAway, 0);
    click(app);

    const Adt& a = app.adt;
    const Achievement& row = achievement(n);
    const double W = app.p.area().W;
    // The text object is reused, and fitWidth may have made it smaller for a longer title before.
    // Without this reset a short title would keep that size.
    title_->setSize(55);
    title_->setText(a.l.at(row.title));
    ui::fitWidth(*title_, W * 0.92);
    fillDescription(a.l.at(row.description));
    // Filled in whatever the state is, so takeIt can bring the button back without setting it
    // again.
    reward_.setAmount(app, std::to_string(row.reward));
    reward_.icon->setFile(row.currency == Currency::Time ? theme().timetokenbtn
                                                         : theme().obtokenbtn);
    hideSpot();
    showState(rewardState(app, n));
  }

  // Sets all three objects on each call, each tied to one state, so nothing from the previous
  // state stays visible.
  void showState(RewardState s) {
    lock_->setVisible(s == RewardState::Locked);
    showReward(s == RewardState::Waiting);
    check_->setVisible(s == RewardState::Taken);
  }

  // The description at its size, in lines that fit the screen's width.
  void fillDescription(const std::string& text) {
    const double W = app.p.area().W, H = app.p.area().H, size = 22;
    // The group is reused, so the lines of the last achievement have to go first or the new ones
    // would lie over them.
    description_->clear();
    // With H = 320 the first line is at 96 + 56 = 152 and the second at 180.
    const double top = H * 0.3 + 56, step = 28;
    double y = top;
    for (const std::string& line : ui::wrap(app, text, size, W * 0.9)) {
      description_->insert(
          ui::text(app, {.text = line, .size = size, .color = theme().text, .x = W / 2, .y = y}));
      y += step;
    }
  }

  void takeIt() {
    const int n = app.adt.curac;
    // closeDetails clears curac at once but leaves the button visible for 200 ms while the panel
    // slides out. A tap in that time ends here.
    if (n == 0) return;
    showReward(false);
    takeReward(app, n);
    // What the disk holds: a reward whose save failed is still there to be taken.
    showState(rewardState(app, n));
    click(app);
    stash.cancel("close");
    // Leaves the result on view for a second. The panel closes even if the save failed and the
    // reward button came back; the reward can then be taken by opening the details again.
    stash.after("close", 1000, [this] { closeDetails(); });
  }

  void closeDetails() {
    // Stops the timer that takeIt may have started. Say a reward is taken, the panel closed by
    // hand after 400 ms and another achievement opened: the old timer would shut that one 600 ms
    // later.
    stash.cancel("close");
    click(app);
    detailsBack_->setVisible(false);
    back_->setVisible(true);
    moveViews(0, ui::kAway);
    app.adt.curac = 0;
    // Waits for the 200 ms slide in moveViews, so the contents do not vanish while still in view.
    // curac is already 0, so another achievement can be opened meanwhile, and openDetails then
    // cancels this.
    stash.after("hide", 200, [this] {
      hideSpot();
      shown_ = 0;
    });
  }

  void online() {
    click(app);
    // The best score is sent first, and the list is asked for half a second later.
    submitBestScore(app);
    stash.after("show", 500, [this] {
      // A desktop's own service has no texts of its own: it shows the player's.
      nlohmann::json titles = nlohmann::json::object();
      // Maps the service's own id of each achievement to its title in the player's language.
      for (int n = 1; n <= 9; ++n)
        titles[onlineAchievementId(app, n)] = app.adt.l.at(achievement(n).title);
      nlohmann::json words = {{"heading", app.adt.l.at("ac")},
                              {"titles", titles},
                              {"none", app.adt.l.at("acn")},
                              {"hint", app.adt.l.at("tocl")}};
      addWorldWords(app, words);
      app.p.gameService().show("achievements", words);
    });
  }

  void toMenu() {
    // Also needed for the delayed call from back(): the screen may have begun to leave by another
    // way during those 300 ms.
    if (gone()) return;
    click(app);
    leave(scene::kMenu, 400, [this] {
      slides.slideOut();
      // Stops a slide that may still be running, then sends the grid out to the right, opposite
      // the side it came in from.
      gridMove_.cancel();
      gridMove_ = ui::slide(view, grid_, ui::kAway, std::nullopt, 400, Easing::OutBounce);
    });
  }

  std::shared_ptr<plat::Group> grid_, panel_, description_;
  std::shared_ptr<plat::Button> back_, detailsBack_;
  ui::AmountButton reward_;
  std::shared_ptr<plat::Text> title_;
  std::shared_ptr<plat::Image> lock_, check_;
  // The latest movement of each group, kept so that the next one can cancel it.
  plat::TransitionHandle gridMove_, panelMove_;
  int shown_ = 0;  // the achievement the panel was filled with
};

}  // namespace

// A new screen is constructed on each call, so achievements won since the last visit get their
// proper look in the grid.
void registerAchievements(App& app) {
  app.scenes().add(scene::kAchievements,
                   [&app] { return std::make_unique<AchievementsScreen>(app); });
}

}  // namespace vexil
