// Vexil in a browser: the page's backend on its canvas. The page passes its query as
// command-line options (?connect=HOST:PORT is --connect), the saves live in the browser's
// storage (web/pre.js) and the assets are packed beside the page under /assets.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/online.h"
#include "app/options.h"
#include "app/runs.h"
#include "app/watch.h"
#include "engine/display.h"
#include "engine/input.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "platform/media/system.h"
#include "platform/overlay.h"
#include "platform/replay.h"
#include "platform/script.h"
#include "platform/trace.h"
#include "platform/web/host.h"
#include "screens/start/boot.h"

namespace {

// The page outlives main: the host and the app stay for as long as it is open.
std::unique_ptr<plat::PageHost> host;
vexil::Booted booted;
std::unique_ptr<vexil::LastNetScope> net;
// Vexil Online, when the page names a server (?online=URL, or the build's), over the page's
// fetch; the session cut into runs for it, each recorded as the window records its own.
std::unique_ptr<plat::OnlineClient> online;
std::optional<vexil::Runs> runs;
plat::ReplayWriter recording;
// A run the player watches from the world board, and one asked for, started before the next
// step: it plays in the player's place on a temporary folder outside the stored saves.
std::unique_ptr<vexil::Watch> watch;
std::optional<std::string> toWatch;
// What watches the app: made again for each app of the session.
plat::Subscription polling, suspends;

// The state line as the headless runner prints it: the app's own and what the platform shows
// over it.
nlohmann::json stateLine() {
  if (!booted.app) return nullptr;
  return plat::stateLine(*booted.platform, booted.app->stateJson());
}

// The page's state line: the player's, with the watched run's as the headless runner shows it.
nlohmann::json pageState() {
  nlohmann::json state = stateLine();
  if (watch && state.is_object()) state["watching"] = watch->state();
  return state;
}

// A script of the headless runner's language on the page's clock: each round of the page's
// loop carries out every line whose time has come. A wait is real time here, and a drag moves
// once a round.
class ScriptPlayer {
 public:
  ScriptPlayer(std::vector<plat::ScriptCommand> commands, std::string name)
      : commands_(std::move(commands)),
        name_(std::move(name)),
        trace_(stdout),
        executor_(
            *booted.platform,
            {.alert = &ScriptPlayer::answerAlert,
             // The page has no files to write; the browser's test takes its own.
             .screenshot =
                 [this](const std::string& file) {
                   trace_.emit("console", {{"line", "screenshot " + file + ": not in the page"}});
                   return true;
                 },
             .state = [this] { trace_.emit("state", pageState()); },
             // A run recorded for the server holds the script's input as a player's: an
             // alert's answer goes in as the page's dialog gives it, and a date line changes
             // nothing here.
             .input =
                 [](const std::string& line) {
                   if (recording.isOpen() && !line.starts_with("alert ") &&
                       !line.starts_with("date "))
                     recording.command(host->steps(), line);
                 }}) {
    trace_.setClock(&booted.platform->timers());
    due_ = booted.platform->now();
  }

  // False once the script is over, by its end, a quit or an error.
  bool round() {
    plat::Platform& p = *booted.platform;
    while (next_ < commands_.size()) {
      if (p.now() < due_) return true;
      const plat::ScriptCommand& c = commands_[next_];
      if (c.verb == "drag" && !dragMove(c)) return true;
      std::string error;
      if (c.verb == "wait") {
        due_ = std::max(due_, p.now()) + c.numbers[0];
      } else if (c.verb != "drag" && !executor_.execute(c, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", name_.c_str(), c.line, error.c_str());
        EM_ASM(Module.setStatus('The script stopped at an error (see the console).'));
        return false;
      }
      ++next_;
      if (executor_.quit()) break;
    }
    EM_ASM(Module.vexilScriptDone = true);
    return false;
  }

 private:
  // A drag's next move; true when it has ended.
  bool dragMove(const plat::ScriptCommand& c) {
    plat::Platform& p = *booted.platform;
    const auto& v = c.numbers;
    const int id = c.touchId();
    if (!dragging_) {
      dragging_ = true;
      dragStart_ = p.now();
      executor_.touch(plat::TouchPhase::Began, v[0], v[1], id);
      if (v[4] > 0) return false;
    }
    const double k = v[4] <= 0 ? 1 : std::min(1.0, (p.now() - dragStart_) / v[4]);
    executor_.touch(plat::TouchPhase::Moved, v[0] + (v[2] - v[0]) * k, v[1] + (v[3] - v[1]) * k,
                    id);
    if (k < 1) return false;
    executor_.touch(plat::TouchPhase::Ended, v[2], v[3], id);
    dragging_ = false;
    due_ = dragStart_ + v[4];
    return true;
  }

  // The page's dialog answers as if its button were clicked.
  static bool answerAlert(int button, std::string& error) {
    const bool open = EM_ASM_INT(return document.getElementById('alert').open ? 1 : 0);
    if (!open) {
      error = "alert: no alert is open";
      return false;
    }
    EM_ASM(Module.vexilAnswer($0), button);
    return true;
  }

  std::vector<plat::ScriptCommand> commands_;
  std::string name_;
  plat::Trace trace_;
  plat::ScriptExecutor executor_;
  size_t next_ = 0;
  double due_ = 0;
  bool dragging_ = false;
  double dragStart_ = 0;
};

std::unique_ptr<ScriptPlayer> script;

// The boot of an app of the session on the page's saves; `start`: where a run that goes on
// from the last one starts.
vexil::BootInput bootIn(const vexil::Options& o, std::uint64_t seed,
                        std::optional<vexil::StartIn> start) {
  vexil::BootInput in = vexil::bootInput(*host, o, seed);
  in.assets = host->assets();
  // No threads in the page: each save is written when it is made.
  in.writeBehind = false;
  in.services = vexil::onlineServices(online.get());
  in.start = std::move(start);
  return in;
}

void attach() {
  net.reset();
  net = vexil::lastNet(*booted.platform);
  polling = online ? vexil::pollOnline(*booted.platform, *online) : plat::Subscription{};
  suspends = booted.platform->systemEvents.listen([](plat::SystemEvent e) {
    if (e == plat::SystemEvent::Suspend && runs) runs->suspended();
  });
  booted.platform->watch = [](const std::string& text) { toWatch = text; };
}

// Before each step of the player's app: a watch asked for starts in its place, else the runs
// cut where they end.
bool beforeStep() {
  if (toWatch) {
    std::string error;
    watch = vexil::Watch::start(*toWatch, host->assets(), error);
    toWatch.reset();
    if (!watch) {
      booted.platform->console("watch: " + error);
    } else {
      host->showOver({.platform = &watch->platform(),
                      .step = [] { watch->step(); },
                      .back = [] { watch->leave(); },
                      .done = [] { watch.reset(); },
                      .over = [] { return watch->over(); }});
      return true;
    }
  }
  return runs && runs->beforeStep(*booted.app, booted.platform->writer());
}

// Records a run from `header` on: kept in memory, since the page writes a run only as it goes
// to the outbox.
void recordRun(const plat::ReplayHeader& header) {
  std::string error;
  if (!recording.open(plat::PageHost::documents() / "recording", header, error)) {
    std::cerr << "vexil: cannot record the run: " << error << "\n";
    return;
  }
  host->record([](long long steps, const std::string& line) { recording.command(steps, line); },
               header.date);
}

// The session's runs, each cut where the player leaves a game over, as the window cuts them.
void startRuns(const vexil::Options& o, plat::ReplayHeader first) {
  runs.emplace(
      vexil::Runs::Config{.outbox = vexil::runsOutbox(*online),
                          .documents = plat::PageHost::documents(),
                          .seedGiven = o.seed.has_value()},
      vexil::Runs::Host{
          .state = [] { return stateLine(); },
          .close =
              [](const nlohmann::json& state) {
                recording.close(host->steps(), state);
                return recording.text();
              },
          .sofar =
              [](const nlohmann::json& state) {
                plat::ReplayWriter copy = recording;
                copy.close(host->steps(), state);
                return copy.text();
              },
          .open = recordRun,
          .reboot = [o](const vexil::StartIn& start, std::uint64_t seed) -> plat::FileWriter& {
            // A script plays on the app it began with.
            if (script) {
              std::cerr << "vexil: the script stops where the session goes on in a fresh app\n";
              script.reset();
            }
            plat::SceneManager& scenes = booted.platform->scenes();
            std::shared_ptr<plat::Group> leaving = scenes.view(scenes.current());
            polling = {};
            suspends = {};
            net.reset();
            booted = vexil::Booted{};
            booted = vexil::boot(bootIn(o, seed, start));
            // Out of the last app's stage once that is gone, into the next one's.
            if (leaving) leaving->removeSelf();
            host->drive(*booted.platform, leaving);
            attach();
            booted.app->start();
            return booted.platform->writer();
          },
          .date = [] { return plat::SdlSystem::wallSeconds(); }},
      std::move(first));
  // A hidden page may never run another step: the run so far is kept now, before the page
  // stores its saves, unless the player is leaving a game over, where the cut comes first.
  host->setSuspended([] {
    const plat::SceneManager& scenes = booted.platform->scenes();
    const std::string next = scenes.next();
    if (scenes.current() == vexil::scene::kGameOver && !next.empty() &&
        next != vexil::scene::kGameOver)
      return;
    runs->beforeStep(*booted.app, booted.platform->writer());
  });
}

}  // namespace

int main(int argc, char** argv) {
  vexil::Options o;
  std::string error;
  if (!vexil::parseOptions(argc, argv, o, error) || o.headless) {
    std::cerr << "vexil: " << (error.empty() ? "no headless run in a browser" : error) << "\n";
    return 2;
  }
  const plat::PageHost::Config c{vexil::hostLook(o)};
  host = std::make_unique<plat::PageHost>(c);
  if (!host->ok()) return 1;
  online = vexil::startOnline(o, plat::PageHost::documents());
  const std::uint64_t seed = vexil::runSeed(o);
  plat::ReplayHeader header;
  if (online) {
    // Taken before the app reads a record: a replay starts from the same saves.
    header = {.version = vexil::version(),
              .seed = seed,
              .date = plat::SdlSystem::wallSeconds(),
              .device = host->device(),
              .ads = vexil::adsName(o.ads),
              .files = plat::folderFiles(plat::PageHost::documents(), vexil::replaySaves()),
              .tooLarge = plat::tooLargeFiles(plat::PageHost::documents(), vexil::replaySaves())};
    recordRun(header);
  }
  booted = vexil::boot(bootIn(o, seed, std::nullopt));
  attach();
  if (online) {
    startRuns(o, std::move(header));
    runs->start(booted.platform->writer());
  }
  host->setBeforeStep(beforeStep);
  booted.app->start();
  host->run(*booted.platform);
  return 0;
}

// The theme in force as CSS colours, for what the page draws itself: a tab that another one
// holds the game from.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vexil_page_look() {
  static std::string look;
  nlohmann::json j = nullptr;
  if (booted.app) {
    const vexil::Theme& t = booted.app->theme();
    auto css = [](const plat::Color& c) {
      auto v = [](double f) { return std::to_string(static_cast<int>(f * 255 + 0.5)); };
      return "rgb(" + v(c.r) + ", " + v(c.g) + ", " + v(c.b) + ")";
    };
    j = {{"bkg", css(t.bkg)},
         {"text", css(t.text)},
         {"title", css(t.title)},
         {"other", css(t.other)}};
  }
  look = j.dump();
  return look.c_str();
}

// Which images the game draws with at its scale (1, 2 for "@2x", 4 for "@4x"; 0 before it
// starts): the page loads only that scale's package, and says when it guessed another.
extern "C" EMSCRIPTEN_KEEPALIVE int vexil_page_image_scale() {
  if (!booted.platform) return 0;
  const plat::ContentArea& a = booted.platform->area();
  return a.scale >= a.suffix4xFrom ? 4 : a.scale >= a.suffix2xFrom ? 2 : 1;
}

// The headless runner's state line, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vexil_state() {
  static std::string line;
  line = pageState().dump();
  return line.c_str();
}

// Starts a script (the page's ?script=URL); 0 when it does not parse, with the line on the
// console as the headless runner gives it.
extern "C" EMSCRIPTEN_KEEPALIVE int vexil_script(const char* text, const char* name) {
  if (!booted.app) return 0;
  std::istringstream in(text);
  std::vector<plat::ScriptCommand> commands;
  std::string error;
  int line = 0;
  if (!plat::parseScript(in, commands, error, line)) {
    std::cerr << name << ":" << line << ": " << error << "\n";
    return 0;
  }
  script = std::make_unique<ScriptPlayer>(std::move(commands), name);
  return 1;
}

// Called before each round of the page's loop while a script plays.
extern "C" EMSCRIPTEN_KEEPALIVE void vexil_script_round() {
  if (script && !script->round()) script.reset();
}

// Where the one tappable object showing `label` is, in content units, with the content area's
// size: what the page's tests tap. Null when there is not exactly one.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vexil_find(const char* label) {
  static std::string found;
  nlohmann::json j = nullptr;
  if (booted.platform) {
    plat::Platform& p = *booted.platform;
    auto view = p.scenes().view(p.scenes().current());
    std::vector<plat::DisplayPtr> hits;
    if (view) hits = plat::findTappable(*view, label);
    if (hits.size() == 1) {
      const plat::Bounds b = hits[0]->contentBounds();
      j = {{"x", (b.xMin + b.xMax) / 2},
           {"y", (b.yMin + b.yMax) / 2},
           {"W", p.area().W},
           {"H", p.area().H}};
    }
  }
  found = j.dump();
  return found.c_str();
}

// Where the one text of the overlay that reads `text` shows, in content units, with the content
// area's size: a line of the overlay takes the tap anywhere along it. Null when there is not
// exactly one.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vexil_overlay_find(const char* text) {
  static std::string found;
  nlohmann::json j = nullptr;
  if (booted.platform && booted.platform->overlay().layer()) {
    plat::Platform& p = *booted.platform;
    std::vector<nlohmann::json> hits;
    for (const auto& o : plat::collectVisible(*p.overlay().layer(), &p.images()))
      if (o.text == text) hits.push_back({{"x", o.x}, {"y", o.y}});
    if (hits.size() == 1) {
      j = hits[0];
      j["W"] = p.area().W;
      j["H"] = p.area().H;
    }
  }
  found = j.dump();
  return found.c_str();
}

// Goes to a scene as a screen would, for the page's tests of screens deep in the game.
extern "C" EMSCRIPTEN_KEEPALIVE void vexil_goto(const char* scene) {
  if (booted.app) booted.app->gotoScene(scene, 0);
}

namespace {

// The page's benchmark: the ball out of every obstacle's reach, so that the game runs on.
bool benchParked = false;

void parkBall() {
  plat::Platform& p = *booted.platform;
  auto view = p.scenes().view(vexil::scene::kGame);
  if (!view) return;
  std::function<void(plat::Group&)> walk = [&](plat::Group& g) {
    for (const auto& o : g.children()) {
      if (o->name() == "ball") o->setPosition(-100000, -100000);
      if (auto sub = std::dynamic_pointer_cast<plat::Group>(o)) walk(*sub);
    }
  };
  walk(*view);
}

}  // namespace

// The busiest game for the page's benchmark: a game run ahead with the ball parked until all
// eight obstacles fly (round 9), and a full countdown pie over it as a power-up shows one. The
// ball stays parked in every later round of the loop. Gives the round reached.
extern "C" EMSCRIPTEN_KEEPALIVE int vexil_bench_busy_game() {
  if (!booted.app) return 0;
  vexil::App& app = *booted.app;
  app.gotoScene(vexil::scene::kGame, 0);
  host->fastForward(100, [] {});
  auto round = [&app] {
    vexil::Screen* s = app.currentScreen();
    const nlohmann::json g = s ? s->stateJson() : nlohmann::json();
    return g.is_object() && g.contains("round") && g["round"].is_number() ? g["round"].get<int>()
                                                                          : 0;
  };
  for (int i = 0; i < 20 * 60 && round() < 9; ++i) host->fastForward(1000, parkBall);
  parkBall();
  benchParked = true;
  plat::Platform& p = *booted.platform;
  const double W = p.area().W, H = p.area().H;
  auto view = p.scenes().view(vexil::scene::kGame);
  if (view && !view->children().empty()) {
    if (auto bottom = std::dynamic_pointer_cast<plat::Group>(view->children().front())) {
      auto pie = bottom->insert(std::make_shared<plat::Spokes>(359, 0.75 * W, 5, 2, 1));
      pie->setPosition(W / 2, H / 2);
      pie->paint(1, app.theme().bkg, app.theme().dp);
    }
  }
  return round();
}

// Before each round of the page's loop while the benchmark runs.
extern "C" EMSCRIPTEN_KEEPALIVE void vexil_bench_round() {
  if (benchParked) parkBall();
}
