#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/headless/offscreen.h"
#include "platform/images.h"

namespace plat {
namespace {

// A dial split at spoke 180: the first half (clockwise from the top) in one colour, the
// rest in the other, with the background showing nowhere inside the dial.
TEST(Spokes, DialIsDrawnInTwoColoursSplitClockwiseFromTheTop) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("vexil_spokes_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "dial.png").string();
  Stage stage(100, 100, {0, 0, 0, 1});
  auto dial = stage.insert(std::make_shared<Spokes>(359, 45, 5, 2, 1));
  dial->setPosition(50, 50);
  dial->paint(180, {1, 0, 0, 1}, {0, 0, 1, 1});
  FontLibrary fonts;
  ImageResolver images(dir.string(), 2);
  ASSERT_TRUE(renderToPng(stage, images, fonts, 200, 200, png));
  SDL_Surface* s = IMG_Load(png.c_str());
  ASSERT_NE(s, nullptr);
  auto at = [&](int x, int y) {
    Uint32 v = 0;
    std::memcpy(&v,
                static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return std::array<int, 3>{r, g, b};
  };
  EXPECT_EQ(at(160, 100), (std::array<int, 3>{255, 0, 0})) << "the right half comes first";
  EXPECT_EQ(at(40, 100), (std::array<int, 3>{0, 0, 255})) << "the left half after the split";
  EXPECT_EQ(at(100, 190), (std::array<int, 3>{0, 0, 0})) << "nothing beyond the spokes' length";
  SDL_FreeSurface(s);
  std::filesystem::remove_all(dir);
  dial->paint(1, {1, 0, 0, 1}, {0, 0, 1, 1});
  EXPECT_EQ(dial->colorOf(1).b, 1) << "split 1: every spoke takes the second colour";
}

}  // namespace
}  // namespace plat
