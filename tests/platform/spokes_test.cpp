#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "platform/display.h"
#include "platform/headless/offscreen.h"
#include "platform/images.h"
#include "platform/sdl/fonts.h"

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
  TtfFontLibrary fonts;
  ImageResolver images(dir.string(), 2);
  ASSERT_TRUE(renderToPng(stage, images, fonts, 200, 200, png));
  const std::optional<Picture> s = readPng(png);
  ASSERT_TRUE(s);
  auto at = [&](int x, int y) {
    const Rgba c = s->at(x, y);
    return std::array<int, 3>{c.r, c.g, c.b};
  };
  EXPECT_EQ(at(160, 100), (std::array<int, 3>{255, 0, 0})) << "the right half comes first";
  EXPECT_EQ(at(40, 100), (std::array<int, 3>{0, 0, 255})) << "the left half after the split";
  EXPECT_EQ(at(100, 190), (std::array<int, 3>{0, 0, 0})) << "nothing beyond the spokes' length";
  std::filesystem::remove_all(dir);
  dial->paint(1, {1, 0, 0, 1}, {0, 0, 1, 1});
  EXPECT_EQ(dial->colorOf(1).b, 1) << "split 1: every spoke takes the second colour";
}

}  // namespace
}  // namespace plat
