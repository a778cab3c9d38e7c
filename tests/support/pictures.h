// Two drawings of the same thing compared pixel by pixel, allowing what a drawing's edges may
// do: land a pixel over.
#pragma once

#include <cstdlib>

#include "platform/media/offscreen.h"

namespace plat {

inline bool close(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 &&
         std::abs(a.a - b.a) <= 2;
}

struct Difference {
  int far = 0;    // pixels unlike any of the other picture's within one pixel of them
  int moved = 0;  // pixels unlike the other picture's at the same place
};

inline Difference compare(const Picture& got, const Picture& want) {
  Difference d;
  for (int y = 0; y < got.h; ++y) {
    for (int x = 0; x < got.w; ++x) {
      d.moved += !close(got.at(x, y), want.at(x, y));
      bool ok = false;
      for (int dy = -1; dy <= 1 && !ok; ++dy)
        for (int dx = -1; dx <= 1 && !ok; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= got.w || yy >= got.h) continue;
          ok = close(got.at(x, y), want.at(xx, yy));
        }
      d.far += !ok;
    }
  }
  return d;
}

}  // namespace plat
