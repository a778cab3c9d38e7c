// Frame figures: the main menu and the busiest game at content scale 2, beside an empty
// frame of the same size, offscreen (software) and through the window's accelerated
// renderer (run under Xvfb where there is no display), and the headless rate of a game.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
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
#include "game/maingame.h"
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "platform/sdl/draw.h"
#include "screens/screens.h"

namespace {

using Clock = std::chrono::steady_clock;

double usSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[static_cast<size_t>(0.99 * double(us.size() - 1))];
}

std::filesystem::path tempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// The whole app, headless, on an iPhone 5 (content scale 2, 640 x 1136 pixels).
struct Rig {
  explicit Rig(const std::filesystem::path& docs) {
    plat::Platform::Config config;
    config.device = {"ios", "iPhone", 640, 1136, "en_US", "en"};
    config.documents = docs;
    config.assets = VEXIL_ASSET_DIR;
    config.seed = 7;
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
  plat::Trace trace{nullptr};
  plat::RecordedSystem system{trace};
  plat::RecordedAudio audio{trace};
  std::unique_ptr<plat::Platform> platform;
  std::unique_ptr<vexil::App> app;
  std::unique_ptr<plat::HeadlessRunner> runner;
};

// A returning player on the menu.
std::unique_ptr<Rig> menuRig(const std::filesystem::path& docs) {
  { Rig first(docs); }
  auto rig = std::make_unique<Rig>(docs);
  rig->runner->advance(2000);
  return rig;
}

// The busiest game: all eight obstacles flying (round 9), the display, a full pie, the ring.
std::unique_ptr<Rig> busyRig(const std::filesystem::path& docs) {
  auto rig = std::make_unique<Rig>(docs);
  rig->app->gotoScene("maingame", 0);
  rig->runner->advance(100);
  auto* game = dynamic_cast<vexil::MainGame*>(rig->platform->scenes().scene("maingame"));
  // The ball waits where nothing reaches it, so that the game runs until all eight fly.
  auto park = [game] { game->ball()->setPosition(-100000, -100000); };
  for (int i = 0; i < 20 * 60 && game->progression().round < 9; ++i) {
    park();
    rig->runner->advance(1000);
  }
  park();
  game->drawPie(1);
  return rig;
}

// Where frames are drawn: an offscreen surface or a window.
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

std::unique_ptr<Target> makeTarget(bool window, std::string& why) {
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

void frameBench(benchmark::State& state, bool window, int what) {
  // what: 0 empty frame, 1 menu draw, 2 busy update alone, 3 busy update and draw
  std::string why;
  auto target = makeTarget(window, why);
  if (!target->ok()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const auto docs = tempDir();
  std::unique_ptr<Rig> rig;
  if (what == 1) rig = menuRig(docs);
  if (what >= 2) rig = busyRig(docs);
  std::unique_ptr<plat::StageRenderer> sr;
  plat::Viewport vp = plat::letterbox(320, 568, 640, 1136);
  if (rig)
    sr = std::make_unique<plat::StageRenderer>(target->renderer, rig->platform->images(),
                                               rig->platform->fonts());
  std::vector<double> us;
  double now = rig ? rig->platform->now() : 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (what == 0) {
      SDL_SetRenderDrawColor(target->renderer, 245, 245, 245, 255);
      SDL_RenderClear(target->renderer);
    }
    if (what >= 2) {
      now += 1000.0 / 60;
      rig->platform->frame(now);
    }
    if (what == 1 || what == 3) sr->draw(rig->platform->stage(), vp);
    if (what != 2) target->present();
    us.push_back(usSince(t0));
  }
  percentiles(state, us);
  sr.reset();
  rig.reset();
  std::filesystem::remove_all(docs);
}

void BM_EmptyFrame_Offscreen(benchmark::State& s) {
  frameBench(s, false, 0);
}
void BM_EmptyFrame_Window(benchmark::State& s) {
  frameBench(s, true, 0);
}
void BM_MenuDraw_Offscreen(benchmark::State& s) {
  frameBench(s, false, 1);
}
void BM_MenuDraw_Window(benchmark::State& s) {
  frameBench(s, true, 1);
}
void BM_BusyGameUpdate(benchmark::State& s) {
  frameBench(s, false, 2);
}
void BM_BusyGameFrame_Offscreen(benchmark::State& s) {
  frameBench(s, false, 3);
}
void BM_BusyGameFrame_Window(benchmark::State& s) {
  frameBench(s, true, 3);
}
BENCHMARK(BM_EmptyFrame_Offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuDraw_Offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuDraw_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyGameUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyGameFrame_Offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyGameFrame_Window)->Unit(benchmark::kMicrosecond);

// Virtual seconds of a running game per wall-clock second, headless.
void BM_HeadlessGameRate(benchmark::State& state) {
  const auto docs = tempDir();
  auto rig = std::make_unique<Rig>(docs);
  rig->app->gotoScene("maingame", 0);
  rig->runner->advance(100);
  auto* game = dynamic_cast<vexil::MainGame*>(rig->platform->scenes().scene("maingame"));
  double virtualMs = 0;
  const auto t0 = Clock::now();
  for (auto _ : state) {
    // Out of reach: the game runs on instead of ending at the first hit.
    if (game->ball()) game->ball()->setPosition(-100000, -100000);
    rig->runner->advance(1000);
    virtualMs += 1000;
  }
  state.counters["virtual_s_per_s"] = virtualMs / 1000 / (usSince(t0) / 1e6);
  rig.reset();
  std::filesystem::remove_all(docs);
}
BENCHMARK(BM_HeadlessGameRate)->Unit(benchmark::kMillisecond);

// From starting the process to its first presented frame in a window.
void BM_StartToFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  const auto docs = tempDir();
  std::vector<double> us;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) break;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(VEXIL_BINARY, VEXIL_BINARY, "--data-dir", docs.c_str(), "--exit-after-first-frame",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char buf[64];
    const ssize_t got = read(out[0], buf, sizeof buf);  // "first frame"
    us.push_back(usSince(t0));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0) {
      state.SkipWithError("the game printed nothing");
      break;
    }
  }
  percentiles(state, us);
  std::filesystem::remove_all(docs);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
