// What the benchmarks share: the whole app headless on an iPhone 5 (content scale 2), a
// drawing target offscreen or in a window, and per-call percentiles.
#pragma once

#include <SDL.h>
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
#include "frame/theme/theme.h"
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "screens/screens.h"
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

// The whole app, headless, on an iPhone 5 (640 x 1136 pixels), past the launch check. With
// no documents folder given it makes its own and removes it at the end.
struct Rig {
  explicit Rig(std::uint64_t seed = 7, std::filesystem::path documents = {})
      : docs(documents.empty() ? tempDir() : documents), ownDocs(documents.empty()) {
    plat::Platform::Config config;
    config.device = {"ios", "iPhone", 640, 1136, "en_US", "en"};
    config.documents = docs;
    config.assets = VEXIL_ASSET_DIR;
    config.seed = seed;
    platform = std::make_unique<plat::Platform>(config, system, audio);
    trace.setClock(&platform->timers());
    vexil::registerFonts(platform->fonts(), VEXIL_ASSET_DIR);
    app = std::make_unique<vexil::App>(*platform);
    vexil::registerAllScenes(*app);
    runner = std::make_unique<plat::HeadlessRunner>(*platform, system, trace,
                                                    plat::HeadlessRunner::Hooks{});
    app->start();
    runner->advance(2000);
  }
  ~Rig() {
    runner.reset();
    app.reset();
    platform.reset();
    if (ownDocs) std::filesystem::remove_all(docs);
  }
  void frame() { runner->advance(1000.0 / 60); }
  // The game's part of the state line, and one of its named display objects.
  nlohmann::json gameState() { return app->stateJson()["game"]; }
  plat::DisplayPtr shown(const std::string& name) { return vexil::testing::named(*platform, name); }
  // Puts the ball where nothing reaches it, so that the game runs on.
  void parkBall() {
    if (auto ball = shown("ball")) ball->setPosition(-100000, -100000);
  }

  std::filesystem::path docs;
  bool ownDocs;
  plat::Trace trace{nullptr};
  plat::RecordedSystem system{trace};
  plat::RecordedAudio audio{trace};
  std::unique_ptr<plat::Platform> platform;
  std::unique_ptr<vexil::App> app;
  std::unique_ptr<plat::HeadlessRunner> runner;
};

// Where frames are drawn: an offscreen surface or a window, 640 x 1136.
struct Target {
  SDL_Surface* surface = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool ok() const { return renderer != nullptr; }
  void present() {
    if (window) SDL_RenderPresent(renderer);
  }
  ~Target() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (surface) SDL_FreeSurface(surface);
  }
};

inline std::unique_ptr<Target> makeTarget(bool window, std::string& why) {
  auto t = std::make_unique<Target>();
  if (!window) {
    t->surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_ARGB8888);
    t->renderer = SDL_CreateSoftwareRenderer(t->surface);
    return t;
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = std::string("no display: ") + SDL_GetError() + " (run under xvfb-run)";
    return t;
  }
  t->window = SDL_CreateWindow("vexil bench", 0, 0, 640, 1136, SDL_WINDOW_HIDDEN);
  if (t->window) t->renderer = SDL_CreateRenderer(t->window, -1, SDL_RENDERER_ACCELERATED);
  if (!t->renderer) why = std::string("no accelerated renderer: ") + SDL_GetError();
  return t;
}

}  // namespace benchrig
