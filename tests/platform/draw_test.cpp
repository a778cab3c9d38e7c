/*
 * Builds small stages in content units, draws them into pictures and checks pixels, so that a slip
 * in scaling, layering or blending shows as a wrong colour. One test goes the long way through a
 * PNG on disk; the others set a renderer over a canvas and work with it directly. Expected pixel
 * positions follow the letterbox: a content point times the scale, plus the offset of the band.
 * The still-screen test draws once and then only asks whether the stage differs from when it was
 * last asked, so its steps depend on their order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/display.h"
#include "engine/images.h"
#include "platform/media/draw.h"
#include "platform/media/fonts.h"
#include "platform/media/offscreen.h"

namespace plat {
namespace {

struct Rgb {
  int r, g, b;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Alpha is dropped, so the checks compare only the colour that ended up in the picture.
Rgb pixel(const Picture& p, int x, int y) {
  const Rgba c = p.at(x, y);
  return {c.r, c.g, c.b};
}

// The tolerance holds for each channel by itself and absorbs rounding in blending: 127 passes for
// an expected 128, while 124 fails at the default of 3.
bool near(Rgb a, Rgb b, int tol = 3) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

TEST(Offscreen, DrawsRectLineTextAndPlaceholderIntoAPng) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("vexil_draw_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "shot.png").string();

  // Content 100 x 50 drawn into 200 x 200: scale 2, 50 px bands above and below.
  Stage stage(100, 50, {0, 0, 0.4, 1});
  // x and y give the centre. This one covers 10 to 30 across and 5 to 15 down, which is pixels 20
  // to 60 and, with the 50 px band, 60 to 80.
  stage.insert(newRect({.width = 20, .height = 10, .x = 20, .y = 10, .color = {1, 0, 0, 1}}));
  // The alpha sits on the group, not on the white rect in it, so the check below also proves that
  // a child takes on its parent's alpha.
  auto faded = stage.insert(newGroup());
  faded->setAlpha(0.5);
  faded->insert(newRect({.width = 10, .height = 10, .x = 50, .y = 10, .color = {1, 1, 1, 1}}));
  stage.insert(
      newLine({.x1 = 10, .y1 = 40, .x2 = 90, .y2 = 40, .color = {0, 1, 0, 1}, .width = 3}));
  stage.insert(
      newImage({.file = "images/missing.png", .width = 10, .height = 10, .x = 80, .y = 10}));
  TtfFontLibrary fonts;
  stage.setFonts(&fonts);
  auto text =
      stage.insert(newText({.text = "88", .size = 12, .color = {1, 1, 0, 1}, .x = 50, .y = 25}));
  // The resolver looks in the test's own folder, which holds no images, so the picture above has
  // to come out as a placeholder.
  ImageResolver images(dir.string(), 2);

  std::string error;
  ASSERT_TRUE(renderToPng(stage, images, fonts, 200, 200, png, &error)) << error;
  const std::optional<Picture> read = readPng(png, &error);
  ASSERT_TRUE(read) << error;
  const Picture& shot = *read;
  ASSERT_EQ(shot.w, 200);
  ASSERT_EQ(shot.h, 200);

  // Blue 0.4 of 255 is 102. White at half alpha over it gives 127.5, 127.5 and 178.5, hence the
  // 128, 128, 179 expected further down.
  const Rgb background{0, 0, 102};
  EXPECT_TRUE(near(pixel(shot, 5, 5), background)) << "letterbox band: " << pixel(shot, 5, 5);
  EXPECT_TRUE(near(pixel(shot, 40, 70), {255, 0, 0})) << "rect centre: " << pixel(shot, 40, 70);
  EXPECT_TRUE(near(pixel(shot, 62, 70), background)) << "beside the rect: " << pixel(shot, 62, 70);
  EXPECT_TRUE(near(pixel(shot, 100, 70), {128, 128, 179}, 4))
      << "half-transparent white over the background: " << pixel(shot, 100, 70);
  // The line at y 40 lands on pixel row 50 + 40 * 2 = 130. Its width of 3 becomes 6 pixels, about
  // 127 to 133, so row 136 must be background again.
  EXPECT_TRUE(near(pixel(shot, 100, 130), {0, 255, 0})) << "line: " << pixel(shot, 100, 130);
  EXPECT_TRUE(near(pixel(shot, 100, 136), background))
      << "below the line: " << pixel(shot, 100, 136);
  // The missing picture is centred on pixel (160, 70) and is 20 pixels wide and high; this sample
  // lies 2 pixels inside its top edge.
  const Rgb placeholder = pixel(shot, 160, 62);
  EXPECT_GT(placeholder.r, 150) << "a missing image shows as a magenta box: " << placeholder;
  EXPECT_GT(placeholder.b, 150) << placeholder;
  EXPECT_LT(placeholder.g, 80) << placeholder;

  int yellow = 0;
  // The bounds are in content units: both axes are doubled, and only y gets the 50 px band added.
  const Bounds tb = text->contentBounds();
  for (int y = int(50 + tb.yMin * 2); y < int(50 + tb.yMax * 2); ++y) {
    for (int x = int(tb.xMin * 2); x < int(tb.xMax * 2); ++x) {
      const Rgb p = pixel(shot, x, y);
      yellow += p.r > 200 && p.g > 200 && p.b < 80;
    }
  }
  EXPECT_GT(yellow, 20) << "the text's glyphs are drawn inside its measured box";

  std::filesystem::remove_all(dir);
}

// A still screen is not drawn again, so every change that shows must count as one, and
// what does not show must not wake the window.
TEST(StillScreen, EveryChangeThatShowsReachesTheScreenAndNoOtherDoes) {
  Stage stage(100, 100, {0, 0, 0.4, 1});
  TtfFontLibrary fonts;
  stage.setFonts(&fonts);
  auto box =
      stage.insert(newRect({.width = 20, .height = 10, .x = 20, .y = 10, .color = {1, 0, 0, 1}}));
  auto fading = stage.insert(newGroup());
  auto inFade =
      fading->insert(newRect({.width = 10, .height = 10, .x = 50, .y = 50, .color = {1, 1, 1, 1}}));
  auto hidden =
      stage.insert(newRect({.width = 10, .height = 10, .x = 70, .y = 70, .color = {1, 1, 1, 1}}));
  // Hidden before the first frame, so that its later move can be judged as a change that does not
  // show.
  hidden->setVisible(false);
  auto score =
      stage.insert(newText({.text = "12", .size = 12, .color = {1, 1, 0, 1}, .x = 50, .y = 25}));
  auto line = stage.insert(
      newLine({.x1 = 10, .y1 = 90, .x2 = 90, .y2 = 90, .color = {0, 1, 0, 1}, .width = 2}));
  auto picture =
      stage.insert(newImage({.file = "images/a.png", .width = 10, .height = 10, .x = 80, .y = 10}));
  auto button =
      stage.insert(newButton({.label = "Go", .width = 30, .height = 10, .x = 50, .y = 75}));
  auto list = stage.insert(newScrollView({.x = 0, .y = 40, .width = 30, .height = 30}));
  auto row =
      list->insert(newRect({.width = 30, .height = 80, .x = 15, .y = 40, .color = {0, 1, 1, 1}}));
  auto dial = stage.insert(std::make_shared<Spokes>(359, 8, 1, 2, 1));
  dial->setPosition(85, 50);
  dial->paint(1, {1, 1, 1, 1}, {0, 0, 0, 1});

  Canvas canvas(200, 200);
  {
    ImageResolver images("/nonexistent", 2);
    StageRenderer drawer(canvas.renderer(), images, fonts);
    Viewport vp = letterbox(100, 100, 200, 200);
    // changed() also takes note of what it compared: asked twice with nothing altered in between,
    // it says false the second time, even without a draw.
    ASSERT_TRUE(drawer.changed(stage, vp)) << "the first frame is always drawn";
    drawer.draw(stage, vp);
    EXPECT_FALSE(drawer.changed(stage, vp)) << "nothing changed";

    struct Case {
      const char* what;
      std::function<void()> change;
      bool shows;
    };
    // The cases run in this order on one stage, and each starts from what the earlier ones left
    // behind; the last one needs the scroll of -5 made further up.
    const Case cases[] = {
        {"an object moved", [&] { box->setX(21); }, true},
        {"an object turned", [&] { box->setRotation(10); }, true},
        {"a text changed", [&] { score->setText("13"); }, true},
        {"a text coloured",
         [&] {
           score->setColor({1, 0, 0, 1});
         },
         true},
        {"a fade stepped", [&] { fading->setAlpha(0.9); }, true},
        {"an object hidden", [&] { inFade->setVisible(false); }, true},
        {"a colour changed",
         [&] {
           box->setColor({1, 0, 0.5, 1});
         },
         true},
        {"a line moved",
         [&] {
           line->setPoints({10, 91}, {90, 91});
         },
         true},
        {"a picture swapped", [&] { picture->setFile("images/b.png"); }, true},
        {"a button relabelled", [&] { button->setLabel("Stop"); }, true},
        {"a list scrolled", [&] { list->setScrollY(-5); }, true},
        {"a pie counted down",
         [&] {
           dial->paint(40, {1, 1, 1, 1}, {0, 0, 0, 1});
         },
         true},
        {"the background changed",
         [&] {
           stage.setBackground({0, 0, 0.5, 1});
         },
         true},
        {"a hidden object moved", [&] { hidden->setX(60); }, false},
        {"something under a faded-out group moved",
         [&] {
           fading->setAlpha(0);
           // Takes in the fade to 0 by itself first, so that the answer checked afterwards is
           // about the move alone.
           drawer.changed(stage, vp);
           inFade->setX(40);
         },
         false},
        {"a row moved by as much as the list scrolled back",
         [&] {
           // The row stood at 40 - 5 = 35 on the screen; now it is at 35 with no scroll, the same
           // place.
           row->setY(row->y() - 5);
           list->setScrollY(0);
         },
         false},
    };
    for (const Case& c : cases) {
      c.change();
      EXPECT_EQ(drawer.changed(stage, vp), c.shows) << c.what;
      EXPECT_FALSE(drawer.changed(stage, vp)) << c.what << ", asked again";
    }
    // The scale falls from 2 to 1.5 and bands of 25 px appear at the sides, though the stage
    // itself is untouched.
    vp = letterbox(100, 100, 200, 150);
    EXPECT_TRUE(drawer.changed(stage, vp)) << "the window was resized";
  }
}

// A shrunk picture keeps its whole outline: the token icon of the game over screen's bar, at
// its place beside a one-digit balance, drawn where the window is smaller than the content.
TEST(Offscreen, AShrunkPictureKeepsItsRimAtEveryPlace) {
  const std::string file = "images/lighttimetokenbtn.png";
  TtfFontLibrary fonts;
  struct Case {
    int pixelW, pixelH;
    double x;  // of the icon's centre, in content units
  };
  // The scales are 0.84375, 0.95 and 0.9375, so the icon's left edge falls on different fractions
  // of a pixel: 42.54, 42.27, 47.90 and 51.84.
  const Case cases[] = {{270, 480, 65.41666666666667},
                        {270, 480, 65.1},
                        {304, 540, 65.41666666666667},
                        {300, 533, 70.3}};
  for (const Case& c : cases) {
    Stage stage(320, 568, {1, 1, 1, 1});
    stage.insert(newImage({.file = file, .width = 30, .height = 30, .x = c.x, .y = 548}));
    const Viewport vp = letterbox(320, 568, c.pixelW, c.pixelH);
    ImageResolver images(VEXIL_ASSET_DIR, vp.scale);
    Canvas canvas(c.pixelW, c.pixelH);
    {
      StageRenderer drawer(canvas.renderer(), images, fonts);
      drawer.draw(stage, vp);
    }
    const Picture shot = canvas.picture();
    // The disc's darkness in the middle row, in the first pixels inside each side of its box.
    const int y = int(vp.offsetY + 548 * vp.scale);
    const double left = vp.offsetX + (c.x - 15) * vp.scale, right = left + 30 * vp.scale;
    double inkLeft = 0, inkRight = 0;
    // Walks inwards from both rounded edges. In the first case the box runs from 42.54 to 67.85,
    // so the left sum takes pixels 43 to 46 and the right one 67 down to 64.
    for (int i = 0; i < 4; ++i) {
      inkLeft += 255 - shot.at(int(std::lround(left)) + i, y).g;
      inkRight += 255 - shot.at(int(std::lround(right)) - 1 - i, y).g;
    }
    // The allowed difference is a quarter of the darker side: 400 against 300 just passes, 400
    // against 290 does not.
    EXPECT_NEAR(inkLeft, inkRight, 0.25 * std::max(inkLeft, inkRight))
        << c.pixelW << "x" << c.pixelH << " at " << c.x << ": the left rim has " << inkLeft
        << ", the right " << inkRight;
  }
}

}  // namespace
}  // namespace plat
