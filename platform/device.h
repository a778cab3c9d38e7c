#pragma once

#include <optional>
#include <string>

namespace plat {

// What the app knows of the device it runs on.
struct DeviceInfo {
  std::string platform = "android";  // "ios", "android", "windows", "macos" or another host
  std::string model = "Android";
  int screenW = 480;  // device pixels, portrait
  int screenH = 800;
  std::string locale = "en_US";  // locale identifier, e.g. "zh_TW"
  std::string language = "en";   // preferred language, e.g. "zh-hant"
  bool moreContrast = false;     // the system asks for more contrast (a browser's setting)
};

// The logical content area fixed at launch, letterboxed into the screen; the app picks it
// for the device.
struct ContentArea {
  int W = 320;
  int H = 480;
  double scale = 1;    // device pixels per content unit
  double offsetX = 0;  // device pixels of letterbox left and top
  double offsetY = 0;
  double suffix2xFrom = 1.5;  // content scale from which "@2x" images are used
  double suffix4xFrom = 3;
  int fps = 60;
};

// What a window or a page is asked to be: the phone it emulates (none: the machine's own
// screen), the locale and language over the device's, and its title.
struct HostLook {
  std::optional<DeviceInfo> device;
  std::optional<std::string> locale, language;
  std::string title;
};

}  // namespace plat
