#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/images.h"
#include "platform/media/draw.h"
#include "platform/media/fonts.h"
#include "platform/media/offscreen.h"
#include "platform/media/target.h"
#include "tests/support/pictures.h"

namespace plat {
namespace {

// A picture that shows which way up it is: four coloured quarters and, unless solid, a
// see-through corner and a soft edge.
void writeQuarters(const std::string& file, bool solid = false) {
  Picture p{40, 30, std::vector<std::uint8_t>(40 * 30 * 4)};
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const bool right = x >= 20, low = y >= 15;
      std::uint8_t* c = &p.rgba[size_t(y * p.w + x) * 4];
      c[0] = right ? 220 : 30;
      c[1] = low ? 200 : 40;
      c[2] = right != low ? 180 : 20;
      c[3] = solid ? 255 : (x < 6 && y < 6) ? 0 : (x == 39 || y == 29) ? 128 : 255;
    }
  }
  ASSERT_TRUE(writePng(p, file));
}

// Pictures sent to the renderer together, one call per run of a texture, look as they do
// copied one by one: turned, faded, scaled, at fractional places, with texts and boxes
// between them breaking the runs, and in a scroll view's clip.
TEST(Sprites, PicturesSentTogetherLookAsCopiedOneByOne) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("vexil_sprites_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "images");
  writeQuarters((dir / "images/q.png").string());
  writeQuarters((dir / "images/r.png").string());
  writeQuarters((dir / "images/s.png").string(), true);
  const Color bg{0.96, 0.96, 0.96, 1};
  Stage stage(320, 568, bg);
  struct Placed {
    const char* file;
    double x, y, w, h, turn, alpha;
  };
  const Placed placed[] = {
      {"images/q.png", 60, 60, 40, 30, 0, 1},       {"images/q.png", 140.3, 61.7, 40, 30, 0, 1},
      {"images/q.png", 220, 70, 60, 45, 33, 1},     {"images/q.png", 80, 160, 40, 30, -120, 0.5},
      {"images/r.png", 200, 170, 80, 60, 200, 1},   {"images/r.png", 100, 260, 30, 22, 91, 0.8},
      {"images/q.png", 230, 270, 40, 30, 45, 1},    {"images/q.png", 160, 284, 300, 225, 10, 0.3},
      {"images/s.png", 250, 400, 60, 45, 0, 1},     {"images/s.png", 260, 420, 60, 45, 30, 1},
      {"images/s.png", 240, 380, 60, 45, -10, 0.6}, {"images/missing.png", 60, 400, 40, 30, 0, 1},
  };
  for (const Placed& p : placed) {
    auto img = stage.insert(newImage({.file = p.file, .width = p.w, .height = p.h}));
    img->setPosition(p.x, p.y);
    img->setRotation(p.turn);
    img->setAlpha(p.alpha);
  }
  stage.insert(
      newText({.text = "between", .size = 20, .color = {0.1, 0.2, 0.6, 1}, .x = 160, .y = 330}));
  stage.insert(newRect({.width = 50, .height = 20, .x = 40, .y = 330, .color = {1, 0, 0, 0.5}}));
  auto after = stage.insert(newImage({.file = "images/q.png", .width = 40, .height = 30}));
  after->setPosition(40, 330);
  auto list = stage.insert(newScrollView({.x = 60, .y = 440, .width = 200, .height = 80}));
  for (int i = 0; i < 4; ++i) {
    auto img = list->insert(newImage({.file = "images/r.png", .width = 80, .height = 60}));
    img->setPosition(20 + 55.0 * i, 40 + 15.0 * i);
    img->setRotation(15.0 * i);
  }
#ifdef VEXIL_SANITIZED
  // The GL driver leaks what LeakSanitizer sees once SDL unloads it: the batch is drawn in
  // software here, for the sanitizers' sake only, as the pictures differ from a copy's there.
  {
    TtfFontLibrary fonts;
    ImageResolver images(dir.string(), 2);
    Canvas canvas(640, 1136);
    StageRenderer drawer(canvas.renderer(), images, fonts);
    drawer.batchPictures(true);
    drawer.draw(stage, letterbox(320, 568, 640, 1136));
    EXPECT_EQ(canvas.picture().rgba.size(), 640u * 1136 * 4);
  }
  std::filesystem::remove_all(dir);
  GTEST_SKIP() << "compared with the GL driver in the plain build";
#endif
  // The batch is for the accelerated renderer, so that is where it is compared, read back
  // from a window of SDL's offscreen driver.
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (const auto& [w, h] : {std::pair{640, 1136}, std::pair{320, 568}, std::pair{960, 1704}}) {
    std::string why;
    auto target = DrawTarget::window(w, h, why);
    if (!target->ok() || !target->accelerated()) {
      std::filesystem::remove_all(dir);
      GTEST_SKIP() << "no accelerated renderer: " << why;
    }
    TtfFontLibrary fonts;
    ImageResolver images(dir.string(), 2);
    auto shoot = [&](bool together) {
      StageRenderer drawer(target->renderer(), images, fonts);
      drawer.batchPictures(together);
      drawer.draw(stage, letterbox(320, 568, w, h));
      return Picture{w, h, target->pixels()};
    };
    const Difference d = compare(shoot(true), shoot(false));
    EXPECT_EQ(d.far, 0) << w << "x" << h;
    // Only the pictures' edges may land a pixel over.
    EXPECT_LT(d.moved, w * h / 200) << w << "x" << h;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plat
