#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "frame/navigation.h"
#include "frame/settings.h"
#include "frame/stash.h"
#include "frame/storage/records.h"
#include "frame/storage/scores.h"
#include "frame/storage/storage.h"
#include "frame/subscription.h"
#include "frame/text/text.h"
#include "frame/theme/theme.h"
#include "platform/filewriter.h"
#include "platform/platform.h"

namespace vexil {

// The shared-state table every screen works on; field names are the game's own.
struct Adt {
  Texts l;  // the texts in the chosen language

  // The settings' high contrast: the themes that have a high-contrast look take it.
  bool highcontrast = false;

  // Fonts, their vertical corrections and the standard text sizes (the game's short names
  // of the last five: exof, ts, bt, ls and bbs).
  std::string font, titlefont;
  double ishift = 0, tshift = 0;
  double labelShift = 0;    // of every button label, beside its font's own shift
  int titleTextSize = 32;   // screen titles
  int buttonTextSize = 18;  // button labels
  int rowTextSize = 17;     // the store's row labels
  int countTextSize = 22;   // token counts in the bottom bars

  DigestState digest;  // hashc, hasha, hashw, firstlaunch

  long long score = 0;
  long long curtimes = 0;
  long long curobs = 0;
  int option = 0;
  bool acget = false;
  int curac = 0;
  int curlives = 0;
  int ballLeftAlone = 1;  // nm: 1 while no finger drags the ball and no teleport is recent
};

// The shared sound table.
struct Sfx {
  std::string mainbkg;
  std::string gamebkg;
  std::string clicksound;
  int backgroundplay = 0;
  int bkgchannel = 0;
  int levelbgplay = 0;
  int gamechannel = 0;
  int clickchannel = 0;
  bool volumeon = true;
};

class Screen;

// Where a run that goes on from the player's last one starts: the screen the player was going
// to, and the store's tab, reached straight from the launch check once it has read the records.
struct StartIn {
  std::string scene;
  int option = 0;
  // The menu's music that the last app played goes on: this app neither starts it again nor
  // stops it where that one would not have.
  bool music = false;
};

// The one context passed from the frame down to every screen.
class App {
 public:
  App(plat::Platform& platform, BuildSettings settings = {});
  // Screens hold on to the app: they go first.
  ~App();

  // Start-up: from the shared tables to the launch check. The scenes are registered first.
  void start();
  // Set before start(): the launch check leads here instead of its own first screen.
  std::optional<StartIn> startIn;

  plat::Platform& p;
  const BuildSettings settings;
  Adt adt;
  Sfx sfx;
  // The theme table, which boot fills, and the theme in force.
  Themes themes;
  std::string curlang = "en";  // the chosen language's code
  ProgressRecord data;
  AchievementRecord ac;
  Storage storage;
  // Timers of the app itself, for what outlasts the screen that asked for it.
  Stash lasting;

  // The back-key target, a scene name or empty; each screen sets it when it is entered.
  std::string returnTo;
  // The scene to which the free-tokens screen returns.
  std::string prevscene;

  const Theme& theme() const { return themes.current(); }
  plat::SceneManager& scenes() { return p.scenes(); }
  // The screen being shown (or faded to); null before the first scene.
  Screen* currentScreen();
  void console(const std::string& line) { p.console(line); }
  using Cause = plat::SceneManager::Cause;
  void gotoScene(const std::string& name, double fadeMs = 0, Cause cause = Cause::Player) {
    p.scenes().gotoScene(name, fadeMs, cause);
  }

  // Reloads `data` from the progress record; an unreadable record leaves it as it was.
  void loadData();
  // False when the record did not reach the disk.
  bool saveData();
  void loadAc();
  bool saveAc();
  // The best-score table "best", read on first use and kept from then on: its rows only grow,
  // so a long table is not read and sorted again at every game over.
  ScoreTable& best();
  // Starts reading the table's file behind the game, so that a long one is read while the
  // logo shows; the first best() after it takes what was read, waiting only if it is not done.
  void readBestBehind();

  // The back-key handler of every screen but the game: a release after a press since launch
  // runs the back action in force, or ends the app when there is no back-key target.
  bool backKey(const plat::KeyEvent& e);
  // F11 or Alt+Enter: the window fills the desktop or comes back, remembered in the settings.
  bool toggleFullscreen(const plat::KeyEvent& e);
  // A screen being built makes its back action the one in force.
  void takeBackKey(const std::string& screen, const Back& back);
  // A relay scene, which stands for the screen it rebuilds. `backWaits` when that screen
  // handles the back key itself (the game): a back key in the relay then waits for it;
  // otherwise it runs that screen's back action, still in force.
  void addRelay(const std::string& name, bool backWaits);
  // A screen has entered: a back key held over the change reaches it now.
  void screenEntered();

  // The ad service's events reach `listener` until the subscription ends.
  using AdListener = std::function<void(const plat::AdEvent&)>;
  [[nodiscard]] Subscription listenToAds(AdListener listener);

  // The app's part of the headless state line.
  nlohmann::json stateJson();

  // Ends the app: the storage refuses to write from now on.
  void endApp();

  // The last flush of the saves, as the app ends. No frame is left to tell a save that still
  // fails, so it is told here: a console line and the alert, for a host to show before it
  // closes. Gives the line for the host's error output; none when every save is on disk.
  std::optional<std::string> flushAtExit();

 private:
  void runBack();
  // From the moment a screen asks to leave until the next one has entered, and all through a
  // relay: the target of the screen on show is stale or not set yet.
  bool betweenScreens();
  // A back key between screens goes where the relay's screen leads, or waits for the next one.
  bool backBetweenScreens(const plat::KeyEvent& e);

  // A save that failed behind the game is told once a run, from the next frame, and a retry
  // that got through after it in a console line.
  void tellFailedSave();
  void tellFailureOnce();

  std::optional<ScoreTable> best_;
  std::future<std::shared_ptr<ScoreTable::FileRead>> bestRead_;
  std::shared_ptr<std::atomic<bool>> saveFailed_ = std::make_shared<std::atomic<bool>>(false);
  bool saveFailureTold_ = false;
  std::shared_ptr<std::atomic<bool>> saveRecovered_ = std::make_shared<std::atomic<bool>>(false);
  bool backPressSeen_ = false;
  std::map<std::string, bool> relays_;      // whether a back key in the relay waits
  bool heldDown_ = false, heldUp_ = false;  // a back key waiting for the next screen
  std::string backOwner_;                   // the screen whose back action is in force
  Back back_ = Back::none();
  plat::Listeners<AdListener> adListeners_;
  // The app's own listening on the platform, which outlives it.
  Subscriptions listening_;
};

}  // namespace vexil
