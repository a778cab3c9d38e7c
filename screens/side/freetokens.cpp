// The free tokens screen: a short video ad for 4 time tokens or 30 obstacle tokens.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "screens/screens.h"

namespace vexil {

namespace {

using plat::Easing;

constexpr double kTokens = 40;  // height of the token bar
// Wait between a failed start and the next request for the same offer.
constexpr double kRetryMs = 1000;
constexpr int kCheckMs = 5000;

// The two offers, by `adtype`.
constexpr int kTime = 1, kObstacle = 0;

// One offer's fixed data. The pictures are pointers to members of Theme rather than file names, so
// they are looked up in whatever theme is current when a row or the reward panel is filled.
struct Offer {
  int adtype;
  const char* line;  // text-table key of the reward line
  const char* amount;
  std::string Theme::*image;
  std::string Theme::*icon;
  const char* retry;  // the stash's name of its retry
};

// offer() picks by position, so the time offer has to stay first. The amounts here are only the
// text shown; grant() adds its own 4 and 30, and a change to one needs the same change in the
// other.
constexpr Offer kOffers[] = {
    {kTime, "fttr", "4", &Theme::flytime, &Theme::timetokenbtn, "sometimer"},
    {kObstacle, "ftor", "30", &Theme::slowob, &Theme::obtokenbtn, "sometimer2"},
};

// Anything but kTime gives the obstacle offer, so the result is a valid entry for each value
// passed.
const Offer& offer(int adtype) {
  return adtype == kTime ? kOffers[0] : kOffers[1];
}

// A small state machine driven by taps and ad events. A tap takes it from Offers to Requested, a
// running ad to Watching, its end to Reward, and collecting the reward back to Offers. A failed
// start goes to Loading instead, where the request is repeated each second while a connection
// check runs; if that finds no connection the state becomes Offline, and ad events are no longer
// listened to. What is visible is switched by hand at each step, so a new state must set list,
// messages, panel and back button itself.
class FreeTokens : public Screen {
 public:
  explicit FreeTokens(App& app)
      : Screen(app, scene::kFreeTokens,
               {.returnTo = scene::kInfo, .back = Back::toPrevscene(), .clears = kClearsScore}) {
    app.loadData();
  }

  // The ad listener and the connection check both call back into this object, so neither may
  // outlive it. leaving() ends them too; doing it twice does no harm, as both are already empty
  // the second time.
  ~FreeTokens() override {
    endCheck();
    quiet();
  }

  nlohmann::json stateJson() override {
    // Indexed by the number of State, so the names must keep the order of that enum.
    static const char* names[] = {"offers",  "requested", "watching",
                                  "loading", "offline",   "reward"};
    return {{"state", names[int(state_)]},
            {"adtype", adtype_},
            {"reward", state_ == State::Reward ? nlohmann::json(offer(reward_).amount) : nullptr},
            {"checking", bool(check_)},
            {"retries", retries()},
            {"unsaved", unsaved_}};
  }

 protected:
  void build(plat::Group& root) override {
    state_ = State::Offers;
    adtype_ = kTime;
    Adt& a = app.adt;
    // Events arrive for as long as ads_ holds this subscription; quiet() drops it.
    ads_ = app.listenToAds([this](const plat::AdEvent& e) { adEvent(e); });

    buildList(root);
    buildMessages(root);
    buildReward(root);
    buildTokenBar(root);
    bar_ = ui::topBar(app, root, slides,
                      {.title = a.l.at("ftt"),
                       .titleSize = double(a.titleTextSize),
                       .height = ui::kChoicesBar,
                       .onBack = [this] { backButton(); },
                       .inMs = 400,
                       .outMs = 400,
                       .out = Easing::InOutExpo});
    slides.slideIn();
    showWhenSettled(tokens_->pairs());
  }

  // Also covers ways out other than backButton(), which hands leave() its own slide-out; the
  // gone() test keeps the slide and its click from being played twice.
  void leaving() override {
    // The back key leaves with the same slide-out as the back button.
    if (!gone()) slideOut();
    endCheck();
    quiet();
    // On purpose: a reward is not lost to one failed write.
    if (unsaved_) {
      // One more write of the whole record. The flag is cleared whatever comes of it, so it is
      // tried once here and the result goes to the console.
      app.console(app.saveData() ? "reward saved" : "reward not saved");
      unsaved_ = false;
    }
    app.returnTo = scene::kInfo;
  }

 private:
  enum class State { Offers, Requested, Watching, Loading, Offline, Reward };

  // The middle of the space between the top bar and the token bar, where the messages and the
  // reward panel stand.
  double centreY() const { return (ui::kChoicesBar + app.p.area().H - kTokens) / 2; }

  void buildList(plat::Group& root) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, h = H - 102;
    list_ = root.insert(plat::newScrollView({.x = W / 2,
                                             .y = -ui::kAway,
                                             .width = W,
                                             .height = h,
                                             .friction = 2,
                                             .maxVelocity = 0.7,
                                             .showScrollBar = true}));
    slides.add(list_, {.toY = ui::kChoicesBar + h / 2, .fromY = -ui::kAway, .inMs = 650});
    const char* notes[] = {"sttr", "stor"};
    for (int i = 0; i < 2; ++i) {
      auto note = list_->insert(
          ui::text(app, {.text = a.l.at(notes[i]), .size = 15, .color = theme().text, .x = W / 2}));
      ui::fitWidth(*note, W - 20);
      note->setY(12.5 + 25 * i + a.ishift);
    }
    // The two notes take 25 each, so the offers start at 50. Their rows are 70 high, which puts
    // the centres at 85 and 155.
    buildOffer(offer(kTime), 50 + 35);
    buildOffer(offer(kObstacle), 50 + 70 + 35);
  }

  // An offer's row: its picture, the two lines beside it and the amount to earn.
  void buildOffer(const Offer& o, double y) {
    const Adt& a = app.adt;
    const double W = app.p.area().W;
    auto row = list_->insert(plat::newGroup());
    row->setY(y);
    const double imageX = W / 10, textX = imageX + 32, buttonW = 76, buttonX = W - 8 - buttonW / 2;
    // What is left between the picture and the button, with 8 to spare. With W = 320 the text
    // starts at 64, the button's left edge is at 236, and 164 remains.
    const double room = buttonX - buttonW / 2 - 8 - textX;
    row->insert(plat::newImage({.file = theme().*o.image, .width = 46, .height = 46, .x = imageX}));
    const plat::Color color = theme().text;
    std::vector<std::string> lines = {a.l.at("ftv")};
    for (const std::string& l : ui::wrap(app, a.l.at(o.line), 14, room)) lines.push_back(l);
    // A reward line that wraps makes three lines or more, which are set closer. The block is
    // centred on the row either way: two lines stand at -11 and 11, three at -18, 0 and 18.
    const double step = lines.size() > 2 ? 18 : 22;
    double ty = -step * (double(lines.size()) - 1) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i, ty += step) {
      auto t = row->insert(ui::text(app, {.text = lines[i],
                                          .size = i == 0 ? 17.0 : 14.0,
                                          .color = color,
                                          .x = textX,
                                          .y = ty,
                                          .anchorX = 0}));
      ui::fitWidth(*t, room);
    }
    ui::AmountButton amount =
        ui::amountButton(app, {.amount = o.amount,
                               .icon = theme().*o.icon,
                               .width = buttonW,
                               .x = buttonX,
                               .onRelease = [this, type = o.adtype] { tapOffer(type); },
                               .name = std::string("offer ") + o.amount});
    row->insert(amount.group);
  }

  void buildMessages(plat::Group& root) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, cy = centreY();
    const plat::Color color = theme().text;
    const ui::Slide down{.fromY = app.p.area().H + ui::kAway, .outMs = 200};
    loading_ = slides.add(
        root.insert(ui::text(
            app, {.text = a.l.at("ftvi"), .size = 24, .color = color, .x = W / 2, .y = cy})),
        down);
    noConnection_ = slides.add(root.insert(plat::newGroup()), down);
    noConnection_->setY(cy);
    auto title = noConnection_->insert(
        ui::text(app, {.text = a.l.at("ftcn"), .size = 24, .color = color, .x = W / 2, .y = -24}));
    ui::fitWidth(*title, W - 20);
    double y = 10;
    for (const std::string& l : ui::wrap(app, a.l.at("ftcc"), 17, W - 30)) {
      noConnection_->insert(
          ui::text(app, {.text = l, .size = 17, .color = color, .x = W / 2, .y = y}));
      y += 22;
    }
    // Both messages are built in the middle of the screen and hidden; the ad handlers only switch
    // their visibility.
    loading_->setVisible(false);
    noConnection_->setVisible(false);
  }

  void buildReward(plat::Group& root) {
    const Adt& a = app.adt;
    const double W = app.p.area().W;
    panel_ = slides.add(root.insert(plat::newGroup()),
                        {.fromY = app.p.area().H + ui::kAway, .outMs = 200});
    panel_->setPosition(W / 2, centreY());
    auto line = panel_->insert(
        ui::text(app, {.text = a.l.at("ftha"), .size = 26, .color = theme().text, .y = -34}));
    ui::fitWidth(*line, W - 20);
    // Amount and icon are those of the time offer to begin with; ended() sets the ones earned
    // before the panel is shown.
    amount_ = ui::amountButton(app, {.amount = "4",
                                     .icon = theme().timetokenbtn,
                                     .width = 110,
                                     .y = 20,
                                     .onRelease = [this] { grant(); },
                                     .name = "collect"});
    panel_->insert(amount_.group);
    panel_->setVisible(false);
  }

  void buildTokenBar(plat::Group& root) {
    const double low = app.p.area().H + ui::kAway;
    // Either half shows that it was pressed, and nothing more.
    tokens_.emplace(
        app, root, ui::TokenBarSpec{.size = 24, .inset = 10, .onTap = [this](int) { click(app); }});
    tokens_->slideWith(slides, {.fromY = low, .outMs = 700}, {.fromY = low, .outMs = 200});
  }

  // The offer's tap plays no click: the ad is what follows.
  void tapOffer(int adtype) {
    // Only the Offers state takes a tap, so a second one while an ad is on its way asks for
    // nothing. The retry calls request() directly, since by then the state is Loading.
    if (gone() || state_ != State::Offers) return;
    state_ = State::Requested;
    request(adtype);
  }

  void request(int adtype) {
    if (gone()) return;
    // Before the show: a network may tell of a failed start from inside it.
    adtype_ = adtype;
    app.p.ads().show("interstitial");
    // The music stays paused through the ad and any retries, until ended() or the back button
    // resumes it.
    app.p.audio().pause(app.sfx.bkgchannel);
  }

  // A start with an error is a failure, an end earns the reward, and whatever else is reported
  // counts as the ad running.
  void adEvent(const plat::AdEvent& e) {
    using Phase = plat::AdEvent::Phase;
    if (e.phase == Phase::Started && e.isError) {
      failedStart();
    } else if (e.phase == Phase::Ended) {
      ended();
    } else {
      during();
    }
  }

  // Hides the offers and the back button, shows the loading message and plans the next try. If
  // that fails as well this runs again, so the tries go on a second apart. The back button returns
  // when the connection check answers.
  void failedStart() {
    app.p.audio().pause(app.sfx.bkgchannel);
    list_->setVisible(false);
    bar_.back->setVisible(false);
    loading_->setVisible(true);
    state_ = State::Loading;
    // Copied into the timer, so the retry asks for the offer that failed.
    const int adtype = adtype_;
    stash.after(offer(adtype).retry, kRetryMs, [this, adtype] { request(adtype); });
    // This check once blocked the game's thread for up to 5 seconds; it runs off it now and
    // answers as an event. One at a time: a failed start meanwhile waits for its answer.
    if (check_) return;
    // The id is cleared before checked() runs, which lets the next failed start begin a new check.
    check_ = app.p.checkConnection(app.settings.connectivityHost, app.settings.connectivityPort,
                                   kCheckMs, [this](bool connected) {
                                     check_ = {};
                                     checked(connected);
                                   });
  }

  void checked(bool connected) {
    // An ad that started meanwhile has answered already.
    if (state_ != State::Loading) return;
    // With a connection the state stays Loading: the retries go on, and the player can now leave
    // instead of waiting.
    if (connected) {
      noConnection_->setVisible(false);
      bar_.back->setVisible(true);
      return;
    }
    list_->setVisible(false);
    loading_->setVisible(false);
    noConnection_->setVisible(true);
    bar_.back->setVisible(true);
    state_ = State::Offline;
    // Nothing more is earned on this visit, whatever the retry still brings.
    quiet();
  }

  // Leaving the Loading state here is what makes checked() ignore an answer that comes late.
  void during() {
    loading_->setVisible(false);
    list_->setVisible(false);
    state_ = State::Watching;
  }

  void ended() {
    app.p.audio().resume(app.sfx.bkgchannel);
    loading_->setVisible(false);
    list_->setVisible(false);
    bar_.back->setVisible(false);
    noConnection_->setVisible(false);
    // The offer is fixed at the ad's end and used by both the panel and grant(), so the amount
    // shown and the tokens paid belong to the same offer.
    reward_ = adtype_;
    const Offer& o = offer(reward_);
    amount_.setAmount(app, o.amount);
    amount_.icon->setFile(theme().*o.icon);
    panel_->setVisible(true);
    state_ = State::Reward;
  }

  // The reward is paid once for each ad: payment needs the Reward state, and the last step returns
  // to Offers, so another tap adds nothing until another ad has ended.
  void grant() {
    if (gone() || state_ != State::Reward) return;
    click(app);
    panel_->setVisible(false);
    ProgressRecord& d = app.data;
    if (reward_ == kTime) {
      addCount(d.timetokens, 4);
    } else {
      addCount(d.obtokens, 30);
    }
    // One write holds the reward; should it fail, the screen tries again before it is left.
    unsaved_ = !app.saveData();
    if (unsaved_) app.console("reward not saved, trying again");
    tokens_->setTime(d.timetokens);
    tokens_->setOb(d.obtokens);
    list_->setVisible(true);
    bar_.back->setVisible(true);
    state_ = State::Offers;
  }

  void backButton() {
    // Without a previous scene the menu is the way out. The music is resumed because a request may
    // have paused it and no ad ended since.
    leave(app.prevscene.empty() ? scene::kMenu : app.prevscene, 400, [this] {
      slideOut();
      app.p.audio().resume(app.sfx.bkgchannel);
    });
  }

  void slideOut() {
    slides.slideOut();
    // The list came in from above but goes out below the screen, so it gets a slide of its own
    // beside the group's.
    ui::slide(view, list_, std::nullopt, app.p.area().H + ui::kAway, 400);
    click(app);
  }

  // Picks out the two retry timers by name; other timers in the stash are not reported.
  std::vector<std::string> retries() const {
    std::vector<std::string> out;
    for (const std::string& name : stash.pendingNames())
      if (name == kOffers[0].retry || name == kOffers[1].retry) out.push_back(name);
    return out;
  }

  // Can be called at any time: with no check running it does nothing, and after a cancel the id is
  // empty again.
  void endCheck() {
    if (!check_) return;
    app.p.cancelConnectionCheck(check_);
    check_ = {};
  }

  // No ad event reaches a screen that is gone or offline.
  void quiet() { ads_.reset(); }

  Subscription ads_;
  ui::TopBar bar_;
  std::shared_ptr<plat::ScrollView> list_;
  std::shared_ptr<plat::Text> loading_;
  std::shared_ptr<plat::Group> noConnection_, panel_;
  ui::AmountButton amount_;
  std::optional<ui::TokenBar> tokens_;
  State state_ = State::Offers;
  // The offer last requested; reward_ is the one whose ad has ended and which is still to be paid.
  int adtype_ = kTime;
  int reward_ = kTime;
  // Holds a value only while a check runs, which is how failedStart() keeps to one at a time.
  plat::CheckId check_;
  // True from a failed write of a reward until a later write is tried.
  bool unsaved_ = false;
};

}  // namespace

void registerFreeTokens(App& app) {
  app.scenes().add(scene::kFreeTokens, [&app] { return std::make_unique<FreeTokens>(app); });
}

}  // namespace vexil
