// Frame figures: the main menu and the busiest game at content scale 2, beside an empty
// frame of the same size, offscreen (software) and through the window's accelerated
// renderer (run under Xvfb where there is no display), and the headless rate of a game.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/rig.h"
#include "frame/app.h"
#include "frame/scenes.h"
#include "frame/theme/theme.h"
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/media/draw.h"
#include "platform/platform.h"
#include "screens/game/maingame.h"
#include "screens/screens.h"

namespace {

using namespace benchrig;

// A returning player on the menu.
std::unique_ptr<Rig> menuRig(const std::filesystem::path& docs) {
  { Rig first(7, docs); }
  auto rig = std::make_unique<Rig>(7, docs);
  rig->runner->advance(2000);
  return rig;
}

// The busiest game: all eight obstacles flying (round 9), the display, a full pie, the ring.
std::unique_ptr<Rig> busyRig(const std::filesystem::path& docs) {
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

void frameBench(benchmark::State& state, bool window, int what, bool software = false) {
  // what: 0 empty frame, 1 menu draw, 2 busy update alone, 3 busy update and draw
  std::string why;
  auto target = makeTarget(window, why, software);
  if (!target->ok()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const TempFolder docs;
  std::unique_ptr<Rig> rig;
  if (what == 1) rig = menuRig(docs);
  if (what >= 2) rig = busyRig(docs);
  std::unique_ptr<plat::StageRenderer> sr;
  plat::Viewport vp = plat::letterbox(320, 568, 640, 1136);
  if (rig)
    sr = std::make_unique<plat::StageRenderer>(target->renderer(), rig->platform->images(),
                                               rig->host.fonts);
  std::vector<double> us;
  double now = rig ? rig->platform->now() : 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (what == 0) {
      target->clear({245 / 255.0, 245 / 255.0, 245 / 255.0, 1});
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
// The window's fallback where there is no accelerated renderer, against the 60 fps budget.
void BM_BusyGameFrame_Software(benchmark::State& s) {
  frameBench(s, true, 3, true);
  if (s.counters.count("median_us"))
    s.counters["x_60fps_budget"] = s.counters["median_us"] / (1e6 / 60);
}
BENCHMARK(BM_EmptyFrame_Offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuDraw_Offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuDraw_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyGameUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyGameFrame_Offscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyGameFrame_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyGameFrame_Software)->Unit(benchmark::kMicrosecond)->Iterations(300);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The median frame of the LOVE peer drawing the same busiest frame batched, in ms, run as a
// process of its own: `love` on the PATH and the peer's folder in LOVE_PEER. None without.
std::optional<double> lovePeerMs() {
  const char* dir = std::getenv("LOVE_PEER");
  if (!dir || !*dir) return {};
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("BATCH", "1", 1);
    setenv("FRAMES", "600", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execlp("love", "love", dir, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t at = text.find("median_ms=");
  if (at == std::string::npos) return {};
  return std::strtod(text.c_str() + at + 10, nullptr);
}

// The goals side by side in one run: the busiest and the frenzy frames through the window's
// renderer against an empty frame (at most 2x) and against the LOVE peer (at most 0.2x),
// the three kinds of frame taken in turn so that all see the same machine.
void BM_FrameGoals_Window(benchmark::State& state) {
  std::string why;
  auto target = makeTarget(true, why);
  if (!target->ok()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const auto docs = tempDir();
  auto busy = busyRig(docs);
  auto frenzy = frenzyRig();
  if (!frenzy) {
    state.SkipWithError("no frenzy came");
    return;
  }
  plat::StageRenderer busyDraw(target->renderer(), busy->platform->images(), busy->host.fonts);
  plat::StageRenderer frenzyDraw(target->renderer(), frenzy->platform->images(),
                                 frenzy->host.fonts);
  const plat::Viewport vp = plat::letterbox(320, 568, 640, 1136);
  std::vector<double> empty, busyUs, frenzyUs;
  double now = busy->platform->now();
  for (auto _ : state) {
    auto t0 = Clock::now();
    target->clear({245 / 255.0, 245 / 255.0, 245 / 255.0, 1});
    target->present();
    empty.push_back(usSince(t0));
    t0 = Clock::now();
    now += 1000.0 / 60;
    busy->platform->frame(now);
    busyDraw.draw(busy->platform->stage(), vp);
    target->present();
    busyUs.push_back(usSince(t0));
    if (frenzy->gameState()["n"]["duringfrenzyob"] == 0) {
      state.PauseTiming();
      const bool again = steerIntoFrenzy(*frenzy);
      state.ResumeTiming();
      if (!again) {
        state.SkipWithError("no further frenzy came");
        break;
      }
    }
    t0 = Clock::now();
    frenzy->frame();
    frenzyDraw.draw(frenzy->platform->stage(), vp);
    target->present();
    frenzyUs.push_back(usSince(t0));
  }
  const double e = median(empty) / 1000, b = median(busyUs) / 1000, f = median(frenzyUs) / 1000;
  state.counters["empty_ms"] = e;
  state.counters["busy_ms"] = b;
  state.counters["frenzy_ms"] = f;
  state.counters["busy_x_empty"] = e > 0 ? b / e : 0;
  state.counters["frenzy_x_empty"] = e > 0 ? f / e : 0;
  if (const std::optional<double> love = lovePeerMs(); love && *love > 0) {
    state.counters["love_ms"] = *love;
    state.counters["busy_x_love"] = b / *love;
    state.counters["frenzy_x_love"] = f / *love;
  } else {
    state.SetLabel("no LOVE figure (set LOVE_PEER to the peer's folder, with love installed)");
  }
  busy.reset();
  std::filesystem::remove_all(docs);
}
BENCHMARK(BM_FrameGoals_Window)->Unit(benchmark::kMillisecond)->Iterations(600);

// Virtual seconds of a running game per wall-clock second, headless.
void BM_HeadlessGameRate(benchmark::State& state) {
  auto rig = std::make_unique<Rig>();
  rig->app->gotoScene(vexil::scene::kGame, 0);
  rig->runner->advance(100);
  double virtualMs = 0;
  const auto t0 = Clock::now();
  for (auto _ : state) {
    // Out of reach: the game runs on instead of ending at the first hit.
    rig->parkBall();
    rig->runner->advance(1000);
    virtualMs += 1000;
  }
  state.counters["virtual_s_per_s"] = virtualMs / 1000 / (usSince(t0) / 1e6);
}
BENCHMARK(BM_HeadlessGameRate)->Unit(benchmark::kMillisecond);

// Milliseconds from starting a program until it prints a line beginning "first frame" (the
// lines it prints before, such as the game's console lines, do not count); none when it
// cannot start or ends first.
std::optional<double> msToFirstFrame(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return {};
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  std::optional<double> ms;
  char buf[256];
  for (ssize_t got; !ms && (got = read(out[0], buf, sizeof buf)) > 0;) {
    text.append(buf, size_t(got));
    if (text.rfind("first frame", 0) == 0 || text.find("\nfirst frame") != std::string::npos)
      ms = usSince(t0) / 1000;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ms;
}

// From starting the process to its first presented frame in a window, a returning player's,
// beside an empty LOVE window's (with love on the PATH and LOVE_PEER set) taken in turn.
void BM_StartToFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  const TempFolder docs;
  const std::vector<std::string> game{VEXIL_BINARY, "--data-dir", docs.c_str(),
                                      "--exit-after-first-frame"};
  msToFirstFrame(game);  // the first launch writes the saves a returning player starts from
  std::optional<TempFolder> empty;
  if (const char* peer = std::getenv("LOVE_PEER"); peer && *peer) {
    empty.emplace();
    std::ofstream(std::filesystem::path(*empty) / "main.lua")
        << "function love.run()\n"
           "  return function()\n"
           "    love.event.pump()\n"
           "    love.graphics.clear(0.96, 0.96, 0.96)\n"
           "    love.graphics.present()\n"
           "    io.write('first frame\\n') io.flush()\n"
           "    return 0\n"
           "  end\n"
           "end\n";
  }
  std::vector<double> us, love;
  for (auto _ : state) {
    const std::optional<double> ms = msToFirstFrame(game);
    if (!ms) {
      state.SkipWithError("the game showed no first frame");
      break;
    }
    us.push_back(*ms * 1000);
    state.PauseTiming();
    if (empty) {
      if (const std::optional<double> l = msToFirstFrame({"love", empty->c_str()}))
        love.push_back(*l);
    }
    state.ResumeTiming();
  }
  percentiles(state, us);
  if (!love.empty()) {
    state.counters["love_ms"] = median(love);
    state.counters["x_love"] = median(us) / 1000 / median(love);
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
