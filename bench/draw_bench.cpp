// Frame figures: the main menu and the busiest game at content scale 2, beside an empty
// frame of the same size, offscreen (software) and through the window's accelerated
// renderer (run under Xvfb where there is no display), and the headless rate of a game.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rig.h"
#include "content/devices.h"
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

// Starts a program with no sound device, its output into `out` (or nowhere, with its
// errors, when out is -1) and the extra environment given; its pid, or -1.
pid_t launch(const std::vector<std::string>& argv, int out,
             const std::vector<std::pair<const char*, const char*>>& env = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (out < 0) {
    out = open("/dev/null", O_WRONLY);
    dup2(out, 2);
  }
  dup2(out, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const auto& [name, value] : env) setenv(name, value, 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// What a program prints on its output, run as a process of its own with the extra environment
// given.
std::string printed(const std::vector<std::string>& argv,
                    const std::vector<std::pair<const char*, const char*>>& env) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = launch(argv, out[1], env);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return {};
  }
  std::string text;
  char buf[256];
  for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

// The figure after `key=` in what a program printed; none without one.
std::optional<double> figure(const std::string& text, const std::string& key) {
  const size_t at = text.find(key + "=");
  if (at == std::string::npos) return {};
  return std::strtod(text.c_str() + at + key.size() + 1, nullptr);
}

// The median frame of the LOVE peer drawing the same busiest frame batched, in ms, run as a
// process of its own: `love` on the PATH and the peer's folder in LOVE_PEER. None without.
std::optional<double> lovePeerMs() {
  const char* dir = std::getenv("LOVE_PEER");
  if (!dir || !*dir) return {};
  return figure(printed({"love", dir}, {{"BATCH", "1"}, {"FRAMES", "600"}}), "median_ms");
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
  const pid_t pid = launch(argv, out[1]);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return {};
  }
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

// Writes a LOVE program of the given main.lua (and conf.lua) into a folder of its own, when
// LOVE_PEER says love is there.
void loveProgram(std::optional<TempFolder>& dir, const char* main, const char* conf = nullptr) {
  const char* peer = std::getenv("LOVE_PEER");
  if (!peer || !*peer) return;
  dir.emplace();
  std::ofstream(std::filesystem::path(*dir) / "main.lua") << main;
  if (conf) std::ofstream(std::filesystem::path(*dir) / "conf.lua") << conf;
}

// What the window benches launch: a returning player's data folder (its saves written by a
// first launch) and, with LOVE_PEER set, an empty LOVE program of the given main.lua.
struct Launches {
  TempFolder docs;
  std::optional<TempFolder> love;

  explicit Launches(const char* loveMain) {
    msToFirstFrame(game("--exit-after-first-frame"));
    loveProgram(love, loveMain);
  }
  std::vector<std::string> game(const char* flag) const {
    return {VEXIL_BINARY, "--data-dir", docs.c_str(), flag};
  }
};

bool haveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("no display (run under xvfb-run)");
  return false;
}

// Runs the LOVE peer with its frame timed in CPU time of its own thread instead of real time:
// LOVE's clock, which the peer reads around each frame, is swapped for the thread's CPU clock
// (through LuaJIT's FFI) before the peer's program is loaded.
const char* kLoveThreadCpu =
    "local ffi = require('ffi')\n"
    "ffi.cdef('typedef struct { long s, ns; } peer_ts; int clock_gettime(int, peer_ts*);')\n"
    "local ts = ffi.new('peer_ts')\n"
    "love.timer.getTime = function()\n"
    "  ffi.C.clock_gettime(3, ts)  -- CLOCK_THREAD_CPUTIME_ID\n"
    "  return tonumber(ts.s) + tonumber(ts.ns) * 1e-9\n"
    "end\n"
    "assert(loadfile(os.getenv('LOVE_PEER') .. '/main.lua'))()\n";

// The game's own work per busiest frame: CPU time of the game's thread with the GL driver
// doing nothing (GALLIUM_NOOP=1, Mesa's), against the goal of 0.06 ms and of a tenth of the
// LOVE peer's on the same terms (with love on the PATH and LOVE_PEER set), taken in turn. The
// frames are drawn by vexil_frame_cpu, a process of its own, since Mesa reads GALLIUM_NOOP
// once, when a process first opens GL. Medians of the runs' medians over 600 frames each.
void BM_GameThreadCpu_Noop(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  std::optional<TempFolder> love;
  loveProgram(love, kLoveThreadCpu);
  const std::vector<std::pair<const char*, const char*>> noop{
      {"GALLIUM_NOOP", "1"}, {"BATCH", "1"}, {"FRAMES", "600"}};
  std::vector<double> busy, empty, peer;
  for (auto _ : state) {
    const std::string frames = printed({VEXIL_FRAME_CPU, "600"}, noop);
    const std::optional<double> b = figure(frames, "busy_median_ms");
    const std::optional<double> e = figure(frames, "empty_median_ms");
    if (!b || !e) {
      state.SkipWithError("vexil_frame_cpu drew no frames");
      return;
    }
    busy.push_back(*b);
    empty.push_back(*e);
    if (love) {
      if (const std::optional<double> l =
              figure(printed({"love", love->c_str()}, noop), "median_ms"))
        peer.push_back(*l);
    }
  }
  const double b = median(busy);
  state.counters["busy_cpu_ms"] = b;
  state.counters["busy_x_goal_0_06ms"] = b / 0.06;
  state.counters["empty_cpu_ms"] = median(empty);
  if (!peer.empty()) {
    state.counters["love_cpu_ms"] = median(peer);
    state.counters["busy_x_love"] = b / median(peer);
    state.counters["busy_x_goal_0_1_love"] = b / median(peer) / 0.1;
  } else {
    state.SetLabel("no LOVE figure (set LOVE_PEER to the peer's folder, with love installed)");
  }
}
BENCHMARK(BM_GameThreadCpu_Noop)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

// From starting the process to its first presented frame in a window, a returning player's,
// against the goal of 100 ms, beside a bare SDL window's and an empty LOVE window's (with
// love on the PATH and LOVE_PEER set), taken in turn.
void BM_StartToFirstFrame(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  const Launches launches(
      "function love.run()\n"
      "  return function()\n"
      "    love.event.pump()\n"
      "    love.graphics.clear(0.96, 0.96, 0.96)\n"
      "    love.graphics.present()\n"
      "    io.write('first frame\\n') io.flush()\n"
      "    return 0\n"
      "  end\n"
      "end\n");
  const std::vector<std::string> game = launches.game("--exit-after-first-frame");
  std::vector<double> us, love, bare;
  for (auto _ : state) {
    const std::optional<double> ms = msToFirstFrame(game);
    if (!ms) {
      state.SkipWithError("the game showed no first frame");
      break;
    }
    us.push_back(*ms * 1000);
    state.PauseTiming();
    if (const std::optional<double> b = msToFirstFrame({VEXIL_BARE_WINDOW})) bare.push_back(*b);
    if (launches.love) {
      if (const std::optional<double> l = msToFirstFrame({"love", launches.love->c_str()}))
        love.push_back(*l);
    }
    state.ResumeTiming();
  }
  percentiles(state, us);
  state.counters["x_goal_100ms"] = median(us) / 1000 / 100;
  if (!bare.empty()) {
    state.counters["bare_sdl_ms"] = median(bare);
    state.counters["x_bare_sdl"] = median(us) / 1000 / median(bare);
  }
  if (!love.empty()) {
    state.counters["love_ms"] = median(love);
    state.counters["x_love"] = median(us) / 1000 / median(love);
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// What a program took while it ran on: the share of one core over the measured stretch,
// and its peak resident memory at the end of it.
struct Watched {
  double cpuShare = 0;
  double peakMiB = 0;
};

// Runs a program for `settle`, then measures it over `measure` and ends it; none when it
// cannot start or ends first.
std::optional<Watched> watch(const std::vector<std::string>& argv, std::chrono::milliseconds settle,
                             std::chrono::milliseconds measure) {
  const pid_t pid = launch(argv, -1);
  if (pid < 0) return {};
  const std::string proc = "/proc/" + std::to_string(pid);
  // User and system time so far, in clock ticks, from the process's stat line.
  auto ticks = [&]() -> std::optional<double> {
    std::ifstream in(proc + "/stat");
    std::string line;
    if (!std::getline(in, line)) return {};
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 3 && field == "Z") return {};
      if (i == 14) user = std::strtod(field.c_str(), nullptr);
      if (i == 15) system = std::strtod(field.c_str(), nullptr);
    }
    return user + system;
  };
  auto peakKiB = [&]() -> std::optional<double> {
    std::ifstream in(proc + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
    return {};
  };
  std::this_thread::sleep_for(settle);
  const std::optional<double> before = ticks();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(measure);
  const std::optional<double> after = ticks();
  const double wall = usSince(t0) / 1e6;
  const std::optional<double> peak = peakKiB();
  // Asked to end, and made to where it does not (an empty LOVE window keeps on).
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (!before || !after || !peak) return {};
  return Watched{(*after - *before) / double(sysconf(_SC_CLK_TCK)) / wall, *peak / 1024};
}

// A returning player's menu left alone in the window: the share of a core it takes while
// nothing on it moves (the goal: under 5 %) and its peak memory, beside a bare SDL window
// that copies one picture (the GL driver's code for drawing textures is most of the gap to
// an empty window) and an empty LOVE window's (with love on the PATH and LOVE_PEER set),
// taken in turn. LOVE's window is smaller than the game's by default, so LOVE is also
// measured at the game's size, empty and drawing one picture. The menu is given time to
// settle: its entrance and the first song's start.
void BM_IdleMenu(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  const Launches launches("function love.draw() end\n");
  const char* gameSize = "function love.conf(t) t.window.width = 640 t.window.height = 1136 end\n";
  std::optional<TempFolder> loveSized, lovePicture;
  loveProgram(loveSized, "function love.draw() end\n", gameSize);
  loveProgram(lovePicture,
              "local picture\n"
              "function love.load()\n"
              "  local pixels = love.image.newImageData(64, 64)\n"
              "  pixels:mapPixel(function() return 1, 0, 0, 0.5 end)\n"
              "  picture = love.graphics.newImage(pixels)\n"
              "end\n"
              "function love.draw() love.graphics.draw(picture, 10, 10) end\n",
              gameSize);
  using namespace std::chrono_literals;
  std::vector<double> cpu, peak, loveCpu, lovePeak, barePeak, sizedPeak, picturePeak;
  for (auto _ : state) {
    const std::optional<Watched> menu = watch(launches.game("--no-record"), 4s, 10s);
    if (!menu) {
      state.SkipWithError("the game ended before it was measured");
      break;
    }
    cpu.push_back(menu->cpuShare * 100);
    peak.push_back(menu->peakMiB);
    if (const std::optional<Watched> one =
            watch({VEXIL_BARE_WINDOW, "--stay", "--picture"}, 4s, 2s))
      barePeak.push_back(one->peakMiB);
    if (launches.love) {
      if (const std::optional<Watched> love = watch({"love", launches.love->c_str()}, 4s, 10s)) {
        loveCpu.push_back(love->cpuShare * 100);
        lovePeak.push_back(love->peakMiB);
      }
      if (const std::optional<Watched> sized = watch({"love", loveSized->c_str()}, 4s, 2s))
        sizedPeak.push_back(sized->peakMiB);
      if (const std::optional<Watched> one = watch({"love", lovePicture->c_str()}, 4s, 2s))
        picturePeak.push_back(one->peakMiB);
    }
  }
  state.counters["cpu_percent"] = median(cpu);
  state.counters["cpu_x_goal_5_percent"] = median(cpu) / 5;
  state.counters["peak_mib"] = median(peak);
  if (!barePeak.empty()) {
    state.counters["bare_picture_peak_mib"] = median(barePeak);
    state.counters["peak_x_bare_picture"] = median(peak) / median(barePeak);
  }
  if (!loveCpu.empty()) {
    state.counters["love_cpu_percent"] = median(loveCpu);
    state.counters["love_peak_mib"] = median(lovePeak);
    state.counters["peak_x_love"] = median(peak) / median(lovePeak);
  }
  if (!sizedPeak.empty()) {
    state.counters["love_game_size_peak_mib"] = median(sizedPeak);
    state.counters["peak_x_love_game_size"] = median(peak) / median(sizedPeak);
  }
  if (!picturePeak.empty()) {
    state.counters["love_picture_peak_mib"] = median(picturePeak);
    state.counters["peak_x_love_picture"] = median(peak) / median(picturePeak);
  }
}
BENCHMARK(BM_IdleMenu)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// A returning player's menu left alone in the window on each device profile and on none (the
// desktop's own shape), each against the goal of 2 % of a core: the profiles step at 60 or 30
// fps, and what a still menu costs is paid once a step. The profiles are taken in turn in
// each round, so that all see the same machine; the figures are medians over the rounds.
void BM_IdleMenuByDevice(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  const Launches launches("function love.draw() end\n");
  std::vector<std::string> names{"none"};
  const std::string all = vexil::deviceProfileNames();
  for (size_t at = 0; at < all.size();) {
    const size_t comma = std::min(all.find(", ", at), all.size());
    names.push_back(all.substr(at, comma - at));
    at = comma + 2;
  }
  using namespace std::chrono_literals;
  std::vector<std::vector<double>> cpu(names.size());
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) {
      std::vector<std::string> argv = launches.game("--no-record");
      if (names[i] != "none") argv.insert(argv.end(), {"--device", names[i]});
      const std::optional<Watched> menu = watch(argv, 4s, 6s);
      if (!menu) {
        state.SkipWithError("the game ended before it was measured");
        return;
      }
      cpu[i].push_back(menu->cpuShare * 100);
    }
  }
  double worst = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const double m = median(cpu[i]);
    worst = std::max(worst, m);
    state.counters[names[i] + "_cpu_percent"] = m;
    state.counters[names[i] + "_x_goal_2_percent"] = m / 2;
  }
  state.counters["worst_cpu_percent"] = worst;
  state.counters["worst_x_goal_2_percent"] = worst / 2;
}
BENCHMARK(BM_IdleMenuByDevice)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
