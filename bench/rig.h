// What the benchmarks share: the whole app headless on an iPhone 5 (content scale 2), a
// drawing target offscreen or in a window, and per-call percentiles.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/app.h"
#include "frame/scenes.h"
#include "frame/theme/theme.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/media/target.h"
#include "platform/platform.h"
#include "screens/game/maingame.h"
#include "screens/start/boot.h"
#include "tests/support/find.h"

namespace benchrig {

using Clock = std::chrono::steady_clock;

inline double usSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Median and 99th percentile of per-call times, in microseconds, as counters.
inline void percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[static_cast<size_t>(0.99 * double(us.size() - 1))];
}

inline std::filesystem::path tempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// A temporary folder, removed when it goes. Declared before the app that uses it, so that it
// goes after the app and its writer thread: removed under a live writer, the folder loses
// the writes still queued and the writer aborts.
class TempFolder {
 public:
  TempFolder() : path_(tempDir()) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::filesystem::path path_;
};

// The whole app, headless, on an iPhone 5 (640 x 1136 pixels), past the launch check. With
// no documents folder given it makes its own and removes it at the end.
struct Rig {
  explicit Rig(std::uint64_t seed = 7, std::filesystem::path documents = {})
      : docs(documents.empty() ? tempDir() : documents), ownDocs(documents.empty()) {
    booted = vexil::boot({.host = host.services(),
                          .trace = &host.trace,
                          .device = {"ios", "iPhone", 640, 1136, "en_US", "en"},
                          .documents = docs,
                          .assets = VEXIL_ASSET_DIR,
                          .seed = seed});
    platform = booted.platform.get();
    app = booted.app.get();
    runner = std::make_unique<plat::HeadlessRunner>(*platform, host.system, host.trace,
                                                    plat::HeadlessRunner::Hooks{});
    app->start();
    runner->advance(2000);
  }
  ~Rig() {
    runner.reset();
    booted = {};
    if (ownDocs) std::filesystem::remove_all(docs);
  }
  void frame() { runner->advance(1000.0 / 60); }
  // The game's part of the state line, and one of its named display objects.
  nlohmann::json gameState() { return vexil::testing::gameState(*app); }
  plat::DisplayPtr shown(const std::string& name) { return vexil::testing::named(*platform, name); }
  // Puts the ball where nothing reaches it, so that the game runs on.
  void parkBall() {
    if (auto ball = shown("ball")) ball->setPosition(-100000, -100000);
  }

  std::filesystem::path docs;
  bool ownDocs;
  plat::HeadlessHost host;
  vexil::Booted booted;
  plat::Platform* platform = nullptr;
  vexil::App* app = nullptr;
  std::unique_ptr<plat::HeadlessRunner> runner;
};

// Where frames are drawn: an offscreen picture or a window, 640 x 1136.
inline std::unique_ptr<plat::DrawTarget> makeTarget(bool window, std::string& why,
                                                    bool software = false) {
  return window ? plat::DrawTarget::window(640, 1136, why, software)
                : plat::DrawTarget::offscreen(640, 1136);
}

// The busiest game: all eight obstacles flying (round 9), the display, a full pie, the ring.
inline std::unique_ptr<Rig> busyRig(const std::filesystem::path& docs) {
  auto rig = std::make_unique<Rig>(7, docs);
  rig->app->gotoScene(vexil::scene::kGame, 0);
  rig->runner->advance(100);
  // The ball waits where nothing reaches it, so that the game runs until all eight fly.
  for (int i = 0; i < 20 * 60 && int(rig->gameState()["round"]) < 9; ++i) {
    rig->parkBall();
    rig->runner->advance(1000);
  }
  rig->parkBall();
  // A full countdown pie of the game's size in its bottom layer, as a power-up shows it.
  const double W = rig->platform->area().W, H = rig->platform->area().H;
  auto view = rig->platform->scenes().view(vexil::scene::kGame);
  auto bottom = std::dynamic_pointer_cast<plat::Group>(view->children().front());
  auto pie = bottom->insert(std::make_shared<plat::Spokes>(359, 0.75 * W, 5, 2, 1));
  pie->setPosition(W / 2, H / 2);
  pie->paint(1, rig->app->theme().bkg, rig->app->theme().dp);
  return rig;
}

// Keeps the ball where nothing reaches it until the frenzy ball flies across the field,
// then teleports onto it. False when none came within ten virtual minutes.
inline bool steerIntoFrenzy(Rig& rig) {
  const double W = rig.platform->area().W, H = rig.platform->area().H;
  for (int f = 0; f < 60 * 600; ++f) {
    rig.parkBall();
    const nlohmann::json n = rig.gameState()["n"];
    if (n["duringfrenzyob"] != 0) return true;
    const plat::Point at = rig.shown("frenzyob")->localToContent(0, 0);
    if (n["curfly"] != 0 && n["ispaused"] == 0 && at.x > 0 && at.x < W && at.y > 80 &&
        at.y < H - 80) {
      for (int tap = 0; tap < 2; ++tap) {
        rig.platform->input().touch(plat::TouchPhase::Began, at.x, at.y, rig.platform->now());
        rig.platform->input().touch(plat::TouchPhase::Ended, at.x, at.y, rig.platform->now());
      }
    }
    rig.frame();
  }
  return false;
}

// The busiest frenzy: a game in round 9 with all eight obstacles as ghosts, the three
// flying tokens and the countdown pie.
inline std::unique_ptr<Rig> frenzyRig() {
  auto rig = std::make_unique<Rig>(7);
  vexil::ProgressRecord& d = rig->app->data;
  d.obtokens = 100000;  // for the teleports
  d.ob3tier = 50;       // a stray hit never ends the game
  rig->app->adt.curlives = d.ob3tier;
  d.time2tier = 11;  // the longest frenzy of the store, about 15 s
  d.time3tier = 11;  // power-up rolls every 9.3 s
  rig->app->saveData();
  rig->app->gotoScene(vexil::scene::kGame, 0);
  rig->frame();
  auto round = [&] { return int(rig->gameState()["round"]); };
  for (int i = 0; i < 20 * 60 * 10 && round() < 9; ++i) {
    rig->parkBall();
    rig->runner->advance(100);
  }
  if (round() < 9 || !steerIntoFrenzy(*rig)) return nullptr;
  return rig;
}

}  // namespace benchrig
