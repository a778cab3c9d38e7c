/*
 * Checks how contentAreaFor turns a device's model and pixel size into a logical area, a frame
 * rate, a scale and offsets. One test runs a table of screens, and another checks centring and the
 * suffix thresholds. The last looks profiles up by name and expects an unknown name to give none.
 */
#include "content/devices.h"

#include <gtest/gtest.h>

namespace vexil {
namespace {

using plat::ContentArea;
using plat::DeviceInfo;

TEST(ContentArea, ChosenByModelAndScreen) {
  struct Case {
    const char* model;
    int sw, sh;
    int W, H, fps;
    double scale;
  };
  // The scale is the smaller of the width and height ratios: on the 600x800 Pixel, 600/320 is
  // 1.875 but 800/480 is 1.6667, so the height decides.
  const Case cases[] = {
      {"iPad", 768, 1024, 360, 480, 60, 2.1333333},
      {"iPad Air", 1536, 2048, 360, 480, 60, 4.2666667},
      {"iPhone", 640, 1136, 320, 568, 60, 2},
      {"iPhone", 640, 960, 320, 480, 60, 2},  // exactly 960 high is not "more than 960"
      {"iPod touch", 320, 480, 320, 480, 60, 1},
      {"Pixel", 480, 800, 320, 533, 30, 1.5},
      {"Pixel", 540, 960, 320, 568, 30, 1.6875},
      {"Pixel", 600, 800, 320, 480, 30, 1.6666667},  // 426 is raised to 480
      {"Android", 1080, 1920, 320, 568, 30, 3.375},
  };
  for (const auto& c : cases) {
    DeviceInfo d;
    d.model = c.model;
    d.screenW = c.sw;
    d.screenH = c.sh;
    const ContentArea a = contentAreaFor(d);
    EXPECT_EQ(a.W, c.W) << c.model << " " << c.sw << "x" << c.sh;
    EXPECT_EQ(a.H, c.H) << c.model << " " << c.sw << "x" << c.sh;
    EXPECT_EQ(a.fps, c.fps) << c.model;
    // The table rounds to seven decimals, so the comparison needs a tolerance.
    EXPECT_NEAR(a.scale, c.scale, 1e-6) << c.model << " " << c.sw << "x" << c.sh;
  }
}

TEST(ContentArea, LetterboxCentresTheArea) {
  DeviceInfo d;
  d.model = "Pixel";
  d.screenW = 600;
  d.screenH = 800;
  const ContentArea a = contentAreaFor(d);
  // 480 rows fill the height; the width is letterboxed.
  EXPECT_NEAR(a.offsetX, (600 - 320 * a.scale) / 2, 1e-9);
  EXPECT_NEAR(a.offsetY, 0, 1e-9);
  EXPECT_DOUBLE_EQ(a.suffix2xFrom, 1.8);
  EXPECT_DOUBLE_EQ(a.suffix4xFrom, 3.7);

  d.model = "iPhone";
  d.screenW = 1000;
  d.screenH = 1136;
  const ContentArea b = contentAreaFor(d);
  EXPECT_NEAR(b.scale, 2, 1e-9);
  // 320 columns at scale 2 take 640 of the 1000 pixels; the other 360 are split evenly.
  EXPECT_NEAR(b.offsetX, 180, 1e-9);
  EXPECT_DOUBLE_EQ(b.suffix2xFrom, 1.5);
}

TEST(ContentArea, ProfilesExist) {
  for (const char* name : {"iphone4", "iphone5", "ipad", "android"})
    EXPECT_TRUE(deviceProfile(name).has_value()) << name;
  EXPECT_FALSE(deviceProfile("nokia").has_value());
}

}  // namespace
}  // namespace vexil
