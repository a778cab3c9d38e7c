#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// The dials as they were first drawn, one thin triangle (or two) per spoke, kept here as
// the picture the cheaper drawing must match.
void drawSpokesOneByOne(Canvas& canvas, const Spokes& s, const Affine& m, double alpha) {
  auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  const int n = s.count();
  const double scale = std::hypot(m.a, m.b);
  const double widthPx = std::max(1.0, s.strokeWidth() * scale);
  const double lengthPx = s.length() * scale;
  const double stepRad = n > 1 ? std::abs(s.angleOf(2) - s.angleOf(1)) * M_PI / 180 : 0;
  const bool fan = n > 1 && widthPx >= lengthPx * stepRad;
  const Point o = m.apply({0, 0});
  auto at = [&](double deg, double len) {
    const double rad = deg * M_PI / 180;
    return m.apply({len * std::sin(rad), -len * std::cos(rad)});
  };
  std::vector<Point> corners;
  std::vector<Rgba> colours;
  for (int i = 1; i <= n; ++i) {
    Point q[4];
    if (fan) {
      const double half = std::abs(s.angleOf(2) - s.angleOf(1)) / 2;
      q[0] = o;
      q[1] = at(s.angleOf(i) - half, s.length());
      q[2] = at(s.angleOf(i) + half, s.length());
    } else {
      const Point tip = at(s.angleOf(i), s.length());
      const double dx = tip.x - o.x, dy = tip.y - o.y;
      const double len = std::hypot(dx, dy);
      const double nx = len > 0 ? -dy / len * widthPx / 2 : 0;
      const double ny = len > 0 ? dx / len * widthPx / 2 : 0;
      q[0] = {o.x + nx, o.y + ny};
      q[1] = {tip.x + nx, tip.y + ny};
      q[2] = {tip.x - nx, tip.y - ny};
      q[3] = {o.x - nx, o.y - ny};
    }
    const Color c = s.colorOf(i);
    const Rgba rgba{channel(c.r), channel(c.g), channel(c.b), channel(c.a * alpha)};
    for (int k : {0, 1, 2}) corners.push_back(q[k]);
    if (!fan)
      for (int k : {0, 2, 3}) corners.push_back(q[k]);
    colours.resize(corners.size(), rgba);
  }
  canvas.fillTriangles(corners, colours);
}

// How a dial is drawn for comparing: the old way; by the renderer in software, as the
// headless screenshots are; and with pictures batched as on an accelerated renderer, where
// a dial over most of the bare target is drawn as the clear beneath it. The last two also
// through a window, where there is a GL driver, whose edges fall a little unlike
// software's: there the batched drawing is held against the window's own.
enum class Way { OneByOne, Software, Batched, Window, WindowBatched };

struct Pair {
  Way way, against;
};
constexpr Pair kPairs[] = {{Way::Software, Way::OneByOne},
                           {Way::Batched, Way::OneByOne},
                           {Way::WindowBatched, Way::Window}};

// A picture of a stage holding a dial, drawn one way; none where that way cannot be had.
std::optional<Picture> shoot(const Stage& stage, const Spokes& dial, double alpha, int w, int h,
                             Way way) {
  Canvas canvas(w, h);
  const Viewport vp = letterbox(stage.width(), stage.height(), w, h);
  if (way == Way::OneByOne) {
    canvas.clear(stage.background());
    const Affine view{vp.scale, 0, 0, vp.scale, vp.offsetX, vp.offsetY};
    drawSpokesOneByOne(canvas, dial, view * stage.localTransform() * dial.localTransform(), alpha);
    return canvas.picture();
  }
  std::unique_ptr<DrawTarget> window;
  if (way == Way::Window || way == Way::WindowBatched) {
#ifdef VEXIL_SANITIZED
    return {};  // the GL driver leaks what LeakSanitizer sees once SDL unloads it
#endif
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string why;
    window = DrawTarget::window(w, h, why);
    if (!window->ok() || !window->accelerated()) return {};
  }
  TtfFontLibrary fonts;
  ImageResolver images("/nonexistent", 2);
  StageRenderer drawer(window ? window->renderer() : canvas.renderer(), images, fonts);
  drawer.batchPictures(way == Way::Batched || way == Way::WindowBatched);
  drawer.draw(stage, vp);
  if (window) return Picture{w, h, window->pixels()};
  return canvas.picture();
}

// The countdown pie and the lives ring as the game shows them, at every kind of split,
// look as they did when each spoke was its own triangle.
TEST(Spokes, WideFansLookLikeTheSpokesOneByOne) {
  const Color bg{0.96, 0.96, 0.96, 1}, pie{0.55, 0.8, 0.95, 1};
  const Color other{0.3, 0.3, 0.3, 1}, text{0.1, 0.1, 0.5, 1};
  struct Case {
    const char* what;
    double length, stroke, x, y;
    int count;
    double first, step;
    int split;
    Color before, after;
    double alpha;
    int pixelW, pixelH;
  };
  const Case cases[] = {
      {"full pie", 240, 5, 160, 284, 359, 2, 1, 1, bg, pie, 1, 640, 1136},
      {"pie just started", 240, 5, 160, 284, 359, 2, 1, 2, bg, pie, 1, 640, 1136},
      {"pie a third gone", 240, 5, 160, 284, 359, 2, 1, 120, bg, pie, 1, 640, 1136},
      {"pie half gone", 240, 5, 160, 284, 359, 2, 1, 180, bg, pie, 1, 640, 1136},
      {"pie at its last spoke", 240, 5, 160, 284, 359, 2, 1, 359, bg, pie, 1, 640, 1136},
      {"pie on a small screen", 240, 5, 160, 284, 359, 2, 1, 200, bg, pie, 1, 320, 568},
      {"pie in two colours", 240, 5, 160, 284, 359, 2, 1, 90, other, pie, 1, 640, 1136},
      {"faded pie", 240, 5, 160, 284, 359, 2, 1, 250, bg, pie, 0.5, 640, 1136},
      {"full ring", 14, 1, 300, 20, 359, 2, 1, 1, other, text, 1, 640, 1136},
      {"ring a life down", 14, 1, 300, 20, 359, 2, 1, 120, other, text, 1, 640, 1136},
      {"ring two lives down", 14, 1, 300, 20, 359, 2, 1, 240, other, text, 1, 640, 1136},
      {"ring on a big screen", 14, 1, 300, 20, 359, 2, 1, 240, other, text, 1, 1280, 2272},
      {"spokes apart", 40, 2, 160, 284, 12, 0, 30, 5, other, text, 1, 640, 1136},
  };
  for (const Case& c : cases) {
    Stage stage(320, 568, bg);
    auto holder = stage.insert(newGroup());
    holder->setAlpha(c.alpha);
    auto dial =
        holder->insert(std::make_shared<Spokes>(c.count, c.length, c.stroke, c.first, c.step));
    dial->setPosition(c.x, c.y);
    dial->paint(c.split, c.before, c.after);
    for (const auto [way, against] : kPairs) {
      const std::optional<Picture> got = shoot(stage, *dial, c.alpha, c.pixelW, c.pixelH, way);
      const std::optional<Picture> want = shoot(stage, *dial, c.alpha, c.pixelW, c.pixelH, against);
      if (!got || !want) continue;
      const Difference d = compare(*got, *want);
      EXPECT_EQ(d.far, 0) << c.what << ", way " << int(way);
      // Only the rim may move, and that of a 480-pixel disc is about 3000 pixels round.
      EXPECT_LT(d.moved, 1500) << c.what << ", way " << int(way);
    }
  }
}

// Only over the bare background may a run in the background's colour be left out.
TEST(Spokes, ARunInTheBackgroundColourStillCoversWhatIsUnderIt) {
  const Color bg{0.96, 0.96, 0.96, 1};
  Stage stage(320, 568, bg);
  stage.insert(newRect({.width = 320, .height = 568, .x = 160, .y = 284, .color = {1, 0, 0, 1}}));
  auto dial = stage.insert(std::make_shared<Spokes>(359, 240, 5, 2, 1));
  dial->setPosition(160, 284);
  dial->paint(180, bg, {0, 0, 1, 1});
  for (const auto [way, against] : kPairs) {
    const std::optional<Picture> got = shoot(stage, *dial, 1, 320, 568, way);
    const std::optional<Picture> want = shoot(stage, *dial, 1, 320, 568, against);
    if (!got || !want) continue;
    EXPECT_TRUE(close(got->at(300, 284), want->at(300, 284)))
        << "the background-coloured half hides the red";
    EXPECT_TRUE(close(got->at(20, 284), {0, 0, 255, 255})) << "the blue half";
  }
}

// One renderer draws frame after frame and keeps the dials it built: each frame must look as
// a renderer drawing it for the first time does, whatever changed since the last, including
// a look it had many frames before, and whether the dial lies over the bare target (where
// it may be drawn as the clear beneath it) or over something else.
TEST(Spokes, ADialDrawnAgainLooksAsFirstDrawn) {
  const Color bg{0.96, 0.96, 0.96, 1};
  Stage stage(320, 568, bg);
  auto under = stage.insert(
      newRect({.width = 100, .height = 100, .x = 160, .y = 284, .color = {1, 0, 0, 1}}));
  under->setVisible(false);
  auto pie = stage.insert(std::make_shared<Spokes>(359, 240, 5, 2, 1));
  pie->setPosition(160, 284);
  auto ring = stage.insert(std::make_shared<Spokes>(359, 14, 1, 2, 1));
  ring->setPosition(300, 20);
  ring->paint(120, {0.9, 0.9, 0.9, 1}, {0.6, 0.6, 0.6, 1});
  const Color dp{0.94, 0.94, 0.94, 1};
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the first look", [&] { pie->paint(1, bg, dp); }},
      {"the same again", [] {}},
      {"counted down", [&] { pie->paint(90, bg, dp); }},
      {"moved", [&] { pie->setPosition(150, 290); }},
      {"faded", [&] { pie->setAlpha(0.5); }},
      {"unfaded", [&] { pie->setAlpha(1); }},
      {"over a box", [&] { under->setVisible(true); }},
      {"over the bare target again", [&] { under->setVisible(false); }},
      {"a new background",
       [&] {
         stage.setBackground({0.2, 0.2, 0.3, 1});
       }},
      {"the old background", [&] { stage.setBackground(bg); }},
      {"counted down through many looks",
       [&] {
         for (int split = 100; split < 359; split += 20) pie->paint(split, bg, dp);
       }},
      {"back to the first look",
       [&] {
         pie->setPosition(160, 284);
         pie->paint(1, bg, dp);
       }},
  };
  TtfFontLibrary fonts;
  ImageResolver images("/nonexistent", 2);
  Canvas kept(320, 568);
  StageRenderer drawer(kept.renderer(), images, fonts);
  drawer.batchPictures(true);
  const Viewport vp = letterbox(320, 568, 320, 568);
  for (const Case& c : cases) {
    c.change();
    drawer.draw(stage, vp);
    Canvas fresh(320, 568);
    StageRenderer first(fresh.renderer(), images, fonts);
    first.batchPictures(true);
    first.draw(stage, vp);
    EXPECT_TRUE(kept.picture().rgba == fresh.picture().rgba) << c.what;
  }
}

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
