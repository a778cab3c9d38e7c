#include "frame/app.h"

#include "frame/scenes.h"
#include "frame/screen.h"
#include "platform/host.h"

namespace vexil {

using nlohmann::json;

App::App(plat::Platform& platform, BuildSettings s)
    : p(platform),
      settings(std::move(s)),
      storage(
          platform.writer(), adt.digest, [this](const std::string& line) { console(line); },
          [this] { endApp(); }),
      lasting(platform) {
  // The player may never come back from the background: what was handed over goes to disk.
  listening_.add(p.systemEvents.listen([this](plat::SystemEvent e) {
    if (e == plat::SystemEvent::Suspend) p.writer().flush();
  }));
  // The writer's thread only raises a flag, which outlives the app.
  p.writer().onFailure([failed = saveFailed_](const std::string&) { *failed = true; });
  p.writer().onRecovery([recovered = saveRecovered_] { *recovered = true; });
  p.writer().onNote([this](const std::string& line) { console(line); });
  listening_.add(p.frames.listen([this](const plat::FrameEvent&) { tellFailedSave(); }));
}

void App::tellFailedSave() {
  p.writer().tell();
  if (*saveFailed_ && !saveFailureTold_) tellFailureOnce();
  if (saveRecovered_->exchange(false)) console("PROGRESS SAVED AGAIN");
}

void App::tellFailureOnce() {
  saveFailureTold_ = true;
  // Once: the game goes on, and a full disk would otherwise bring it up every second.
  // The page's folder is the browser's storage for the site, not a folder the player sees.
  const std::string where =
      plat::kSavesInBrowser
          ? "Vexil could not save your progress in this browser. Check that the browser may keep "
            "data for this site and has free space."
          : "Vexil could not save your progress. Check that this folder has free space and can "
            "be written to:\n" +
                p.files().dir().string();
  p.system().showAlert(
      {.title = "Progress not saved", .message = where, .buttons = {"OK"}, .onAnswer = nullptr});
}

std::optional<std::string> App::flushAtExit() {
  p.writer().flushAtExit();
  const auto unsaved = p.writer().unsaved();
  if (unsaved.empty()) return std::nullopt;
  std::string names;
  for (const std::string& name : unsaved) names += (names.empty() ? "" : ", ") + name;
  const std::string dir = p.files().dir().string();
  console("PROGRESS NOT SAVED AT EXIT " + names);
  p.system().showAlert({.title = "Progress not saved",
                        .message = "Vexil could not save your progress before closing. Check "
                                   "that this folder has free space and can be written to:\n" +
                                   dir,
                        .buttons = {"OK"},
                        .onAnswer = nullptr});
  return "could not save " + names + " in " + dir + " before closing";
}

App::~App() {
  listening_.clear();
  p.writer().onFailure(nullptr);
  p.writer().onRecovery(nullptr);
  p.writer().onNote(nullptr);
  p.scenes().clear();
  p.timers().cancelEverythingForAppEnd();
  p.transitions().cancelEverythingForAppEnd();
}

ScoreTable& App::best() {
  if (!best_) {
    best_.emplace("best", p.writer(), [this] { return p.system().unixSeconds(); });
    best_->setDefaultName("You");
    best_->setConsole([this](const std::string& line) { console(line); });
    if (bestRead_.valid()) {
      best_->take(bestRead_.get());
    } else {
      best_->load();
    }
    // Every row the game adds is the player's, also after a file that names no default.
    if (!best_->defaultName()) best_->setDefaultName("You");
  }
  return *best_;
}

void App::readBestBehind() {
  if (best_ || bestRead_.valid()) return;
  // Without threads the table is read where it is first needed, as before.
  constexpr auto kBehind = plat::kHostHasThreads ? std::launch::async : std::launch::deferred;
  bestRead_ = std::async(kBehind,
                         [&writer = p.writer()] { return ScoreTable::read(writer, "best.score"); });
}

Screen* App::currentScreen() {
  return dynamic_cast<Screen*>(scenes().scene(scenes().current()));
}

void App::start() {
  const bool apple = p.device().model.rfind("iP", 0) == 0;
  p.ads().init(settings.adProvider, apple ? settings.appId : settings.appId + ".android",
               [this](const plat::AdEvent& e) { adListeners_.any(e); });
  // The random streams take the host's seed (the clock's, or --seed) before any draw.
  // A run that goes on from the last one shows no launch: its first screen fades in as any
  // scene change does.
  gotoScene(scene::kLaunchCheck, startIn ? 0 : 300);
  // Keys go to the current screen; the game handles its own while a game is shown.
  listening_.add(p.keys.listen([this](const plat::KeyEvent& e) {
    if (e.key == "fullscreen") return toggleFullscreen(e);
    if (e.key == "back" && betweenScreens()) return backBetweenScreens(e);
    if (Screen* s = currentScreen()) return s->key(e);
    return backKey(e);
  }));
}

Subscription App::listenToAds(AdListener listener) {
  return adListeners_.listen(std::move(listener));
}

bool App::toggleFullscreen(const plat::KeyEvent& e) {
  if (!e.down) return true;
  // The record as it stands on disk keeps every other field; a bad one is given up for this.
  SettingsRecord settings;
  if (auto table = storage.loadTable(std::string(kSettingsFile)))
    settings = SettingsRecord::fromJson(*table).value;
  settings.fullscreen = !settings.fullscreen.value_or(false);
  p.system().setFullscreen(*settings.fullscreen);
  storage.saveTable(settings.toJson(), std::string(kSettingsFile));
  return true;
}

bool App::backKey(const plat::KeyEvent& e) {
  if (e.key != "back") return false;
  if (e.down) {
    backPressSeen_ = true;
    return true;
  }
  if (!backPressSeen_) return false;
  if (returnTo.empty()) {
    p.system().requestExit();
  } else {
    runBack();
  }
  return true;
}

bool App::betweenScreens() {
  // Before any screen was left there is nothing stale, and the back key still ends the app
  // during start-up.
  if (scenes().previous().empty()) return false;
  return scenes().changing() || relays_.count(scenes().current()) != 0;
}

bool App::backBetweenScreens(const plat::KeyEvent& e) {
  const std::string& now = scenes().current();
  const std::string& next = scenes().next();
  const auto relay = relays_.count(now) ? relays_.find(now) : relays_.find(next);
  // The relay keeps the target and the back action of the screen it rebuilds, and the
  // player's change wins over the relay's own.
  if (relay != relays_.end() && !relay->second) return backKey(e);
  // One press waits for the next screen; more presses meanwhile would carry the player past
  // a screen that they never saw.
  (e.down ? heldDown_ : heldUp_) = true;
  return true;
}

void App::addRelay(const std::string& name, bool backWaits) {
  relays_[name] = backWaits;
}

void App::screenEntered() {
  if (relays_.count(scenes().current())) return;
  const bool down = heldDown_, up = heldUp_;
  heldDown_ = heldUp_ = false;
  if (down) p.key({"back", true});
  if (up) p.key({"back", false});
}

void App::takeBackKey(const std::string& screen, const Back& back) {
  backOwner_ = screen;
  back_ = back;
}

void App::runBack() {
  const Back back = back_;
  switch (back.kind) {
    case Back::Kind::ToScene:
      gotoScene(back.scene, back.fadeMs);
      return;
    case Back::Kind::ToPrevscene:
      back_.kind = Back::Kind::None;
      gotoScene(prevscene, back.fadeMs);
      return;
    case Back::Kind::Own:
      // A screen whose module has been unloaded since cannot act: go where the key points.
      if (auto* s = dynamic_cast<Screen*>(scenes().scene(backOwner_))) {
        s->back();
        return;
      }
      [[fallthrough]];
    case Back::Kind::ToReturnTo:
      gotoScene(returnTo, back.fadeMs);
      return;
    case Back::Kind::Inherit:
    case Back::Kind::None:
      return;
  }
}

void App::endApp() {
  p.system().requestExit();
}

void App::loadData() {
  auto table = storage.loadTable(std::string(kProgressFile));
  if (!table) return;
  auto decoded = ProgressRecord::fromJson(*table);
  for (const auto& f : decoded.replaced) console("BAD FIELD " + f + " ~chkftl2.hl1");
  data = std::move(decoded.value);
}

bool App::saveData() {
  return storage.saveTable(data.toJson(), std::string(kProgressFile));
}

void App::loadAc() {
  auto table = storage.loadTable(std::string(kAchievementFile));
  if (!table) return;
  auto decoded = AchievementRecord::fromJson(*table);
  for (const auto& f : decoded.replaced) console("BAD FIELD " + f + " ~acs.ac1");
  ac = std::move(decoded.value);
}

bool App::saveAc() {
  return storage.saveTable(ac.toJson(), std::string(kAchievementFile));
}

json App::stateJson() {
  json s;
  const auto& area = p.area();
  s["content"] = {{"W", area.W}, {"H", area.H}, {"scale", area.scale}};
  s["platform"] = p.device().platform;
  s["model"] = p.device().model;
  s["scene"] = scenes().current();
  s["returnTo"] = returnTo;
  s["prevscene"] = prevscene;
  s["adt"] = {{"score", adt.score},
              {"curtimes", adt.curtimes},
              {"curobs", adt.curobs},
              {"option", adt.option},
              {"acget", adt.acget},
              {"curac", adt.curac},
              {"curlives", adt.curlives},
              {"hashc", adt.digest.hashc},
              {"hasha", adt.digest.hasha},
              {"hashw", adt.digest.hashw},
              {"firstlaunch", adt.digest.firstlaunch}};
  json files = json::object();
  for (std::string_view name : {kProgressFile, kAchievementFile, kSettingsFile, kDigestFile,
                                std::string_view("best.score")}) {
    const std::string n(name);
    auto text = p.writer().read(n);
    if (!text) {
      files[n] = nullptr;
      continue;
    }
    // Shown as text when it does not decode, or nests deeper than any loader reads.
    json parsed = withinRecordDepth(*text) ? json::parse(*text, nullptr, false)
                                           : json(json::value_t::discarded);
    files[n] = parsed.is_discarded() ? json(*text) : parsed;
  }
  s["files"] = files;
  json objects = json::array();
  if (auto view = scenes().view(scenes().current())) {
    for (const auto& o : plat::collectVisible(*view, &p.images())) {
      json j = {{"kind", o.kind},   {"x", o.x},           {"y", o.y},
                {"width", o.width}, {"height", o.height}, {"alpha", o.alpha}};
      if (!o.text.empty()) j["text"] = o.text;
      if (!o.image.empty()) j["image"] = o.image;
      if (!o.name.empty()) j["name"] = o.name;
      objects.push_back(std::move(j));
    }
  }
  s["objects"] = objects;
  if (auto* screen = dynamic_cast<Screen*>(scenes().scene(scenes().current()))) {
    json own = screen->stateJson();
    if (!own.is_null()) s[screen->stateKey()] = std::move(own);
  }
  return s;
}

}  // namespace vexil
