#include "platform/sdl/window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace plat {
namespace {

// The window is rarely at the art's own scale (a phone's content in a desktop's window): the
// art is filtered when scaled, as the page's is, not cut to the nearest pixels.
TEST(Window, ScalesItsPicturesSmoothly) {
#ifdef VEXIL_SANITIZED
  GTEST_SKIP() << "the GL driver leaks what LeakSanitizer sees once SDL unloads it";
#endif
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  WindowHost::Config c;
  c.device = DeviceInfo{"ios", "iPhone", 640, 1136, "en_US", "en"};
  c.title = "Vexil";
  c.assets = VEXIL_ASSET_DIR;
  WindowHost window(c);
  if (!window.ok()) GTEST_SKIP() << "no window to be had here";
  EXPECT_TRUE(window.scalesSmoothly()) << "the window's textures scale by nearest pixels";
}

}  // namespace
}  // namespace plat
