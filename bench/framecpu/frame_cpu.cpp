// The game's own work per frame: the CPU time the game's thread spends on the busiest frame
// (a step, the look compared with the last one, the drawing and the present, as the window
// does them) and on an empty frame (clear and present), taken in turn. Run with
// GALLIUM_NOOP=1 the GL driver does nothing, so what is left is the game's and SDL's work,
// the figure that holds on any GPU. Prints one line:
//   frame-cpu frames=N busy_median_ms=... busy_p99_ms=... empty_median_ms=...
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rig.h"
#include "platform/media/draw.h"

namespace {

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double at(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(q * double(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace benchrig;
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
  std::string why;
  auto target = makeTarget(true, why);
  if (!target->ok()) {
    std::fprintf(stderr, "frame-cpu: %s\n", why.c_str());
    return 1;
  }
  const TempFolder docs;
  auto busy = busyRig(docs);
  plat::StageRenderer draw(target->renderer(), busy->platform->images(), busy->host.fonts);
  const plat::Viewport vp = plat::letterbox(320, 568, 640, 1136);
  double now = busy->platform->now();
  std::vector<double> busyMs, emptyMs;
  // The first frames load the textures and fill the caches: they are not counted.
  const int warm = 60;
  for (int i = 0; i < warm + frames; ++i) {
    double t0 = threadCpuMs();
    target->clear({245 / 255.0, 245 / 255.0, 245 / 255.0, 1});
    target->present();
    const double empty = threadCpuMs() - t0;
    t0 = threadCpuMs();
    now += 1000.0 / 60;
    busy->platform->frame(now);
    if (draw.changed(busy->platform->stage(), vp)) draw.draw(busy->platform->stage(), vp);
    target->present();
    const double frame = threadCpuMs() - t0;
    if (i < warm) continue;
    emptyMs.push_back(empty);
    busyMs.push_back(frame);
  }
  std::printf("frame-cpu frames=%d busy_median_ms=%.4f busy_p99_ms=%.4f empty_median_ms=%.4f\n",
              frames, at(busyMs, 0.5), at(busyMs, 0.99), at(emptyMs, 0.5));
  return 0;
}
