/*
 * Turns a device's model name and screen size into the content area, and holds the ready-made
 * devices that a name can pick. The width and height of the area are chosen first; the one scale
 * and both offsets are then worked out from them. The profile list is built on its first use and
 * shared by both name functions.
 */
#include "content/devices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexil {

using plat::ContentArea;
using plat::DeviceInfo;

namespace {
bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

struct Profile {
  const char* name;
  DeviceInfo info;
};

const std::vector<Profile>& profiles() {
  static const std::vector<Profile> all = {
      {"iphone4", {"ios", "iPhone", 640, 960, "en_US", "en"}},
      {"iphone5", {"ios", "iPhone", 640, 1136, "en_US", "en"}},
      {"ipad", {"ios", "iPad", 1536, 2048, "en_US", "en"}},
      {"android", {"android", "Android", 480, 800, "en_US", "en"}},
      {"android-hd", {"android", "Android", 1080, 1920, "en_US", "en"}},
  };
  return all;
}
}  // namespace

ContentArea contentAreaFor(const DeviceInfo& device) {
  ContentArea area;
  // A zero width would otherwise divide by zero below.
  const int sw = std::max(1, device.screenW);
  const int sh = std::max(1, device.screenH);
  // Tested before "iP", which an iPad's name also starts with.
  if (startsWith(device.model, "iPad")) {
    area.W = 360;
    area.H = 480;
  } else if (startsWith(device.model, "iP") && sh > 960) {
    area.W = 320;
    area.H = 568;
  } else if (startsWith(device.model, "iP")) {
    area.W = 320;
    area.H = 480;
  } else {
    area.W = 320;
    // Never under 480: a 480 x 800 screen gives 533, a 1080 x 1920 one 568.
    area.H = std::max(480, static_cast<int>(std::floor(320.0 / sw * sh)));
    area.suffix2xFrom = 1.8;
    area.suffix4xFrom = 3.7;
    area.fps = 30;
  }
  // Letterbox: one uniform scale that shows the whole area, centred.
  area.scale = std::min(static_cast<double>(sw) / area.W, static_cast<double>(sh) / area.H);
  // 1080 x 1920 over 320 x 568 scales by 3.375, leaving 0 at the sides and 1.5 pixels above.
  area.offsetX = (sw - area.W * area.scale) / 2;
  area.offsetY = (sh - area.H * area.scale) / 2;
  return area;
}

std::optional<DeviceInfo> deviceProfile(const std::string& name) {
  for (const auto& p : profiles())
    if (name == p.name) return p.info;
  return std::nullopt;
}

std::string deviceProfileNames() {
  std::string out;
  for (const auto& p : profiles()) {
    if (!out.empty()) out += ", ";
    out += p.name;
  }
  return out;
}

}  // namespace vexil
