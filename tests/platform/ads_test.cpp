// The desktop's video ad service: an interstitial drawn over the app that runs its course
// under a countdown and cannot be skipped, and its failing and slow modes.
#include "platform/ads.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/services.h"

namespace vexil::testing {
namespace {

using nlohmann::json;
using plat::AdEvent;
using plat::AdMode;

// Made before the rig: the ads keep no record, yet a service is made with a folder.
struct Folder {
  TempDir dir;
};

// The ad service on a phone's content area.
struct Rig : Folder, ServiceRig {
  explicit Rig(AdMode mode) : ServiceRig(dir.path(), 320, 568) {
    ads = std::make_unique<plat::LocalAdService>(context(), plat::LocalAdOptions{.mode = mode});
    ads->init("localvideo", "app", [this](const AdEvent& e) { events.push_back(e); });
    events.clear();
    reports.clear();
  }
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const AdEvent& e : events) {
      const char* names[] = {"init", "started", "ended", "other"};
      out.push_back(std::string(names[int(e.phase)]) + (e.isError ? " error" : ""));
    }
    return out;
  }
  std::string lines() const {
    return overlay.isOpen() ? overlay.view() + ": " + json(overlay.lines()).dump() : "closed";
  }

  std::unique_ptr<plat::LocalAdService> ads;
  std::vector<AdEvent> events;
};

// Where the first shape of the sheet stands.
plat::Point firstShape(const Rig& rig) {
  // Rectangles as wide as the stage are passed over. If no shape is found both calls give -1, -1,
  // and the test for movement fails rather than passing on nothing.
  for (const auto& c : rig.overlay.layer()->children())
    if (c->kind() == plat::Kind::Rect && c->width() < rig.stage.width()) return {c->x(), c->y()};
  return {-1, -1};
}

TEST(LocalAds, AnAdRunsFifteenSecondsUnderACountdownAndEnds) {
  Rig rig(AdMode::Ok);
  rig.ads->show("interstitial");
  EXPECT_EQ(rig.phases(), std::vector<std::string>{"started"});
  EXPECT_EQ(rig.lines(), "ad: [\"Ad ends in 15\"]");
  EXPECT_EQ(rig.ads->state()["phase"], "showing");
  const plat::Point before = firstShape(rig);
  rig.wait(5000);
  EXPECT_EQ(rig.lines(), "ad: [\"Ad ends in 10\"]");
  const plat::Point after = firstShape(rig);
  EXPECT_TRUE(before.x != after.x || before.y != after.y) << "the shapes stand still";
  // This brings the clock to 14990 ms. The 10 ms left still read as 1, so the countdown rounds up,
  // and the next 20 ms cross the end.
  rig.wait(9990);
  EXPECT_EQ(rig.lines(), "ad: [\"Ad ends in 1\"]");
  EXPECT_EQ(rig.phases().size(), 1u) << "ended before its 15 seconds";
  rig.wait(20);
  EXPECT_EQ(rig.lines(), "closed");
  EXPECT_EQ(rig.phases(), (std::vector<std::string>{"started", "ended"}));
  EXPECT_TRUE(rig.ads->state().is_null());
  rig.wait(20000);
  EXPECT_EQ(rig.phases().size(), 2u) << "one ad, one end";
  // Every call and event is reported, as before the ad was drawn.
  const std::vector<json> expected = {
      {{"call", "show"}, {"kind", "interstitial"}},
      {{"call", "event"}, {"phase", "started"}, {"isError", false}},
      {{"call", "event"}, {"phase", "ended"}, {"isError", false}},
  };
  EXPECT_EQ(rig.reports, expected);
}

TEST(LocalAds, NothingSkipsTheAdNeitherKeysNorTouches) {
  Rig rig(AdMode::Ok);
  bool tapped = false;
  // Centred at 160, 284 and as large as the stage, so the touch at 160, 300 would land on it if
  // the ad let it through.
  auto underneath = rig.stage.insert(
      plat::newRect({.width = 320, .height = 568, .x = 160, .y = 284, .color = {1, 1, 1, 1}}));
  underneath->setTapListener([&](const plat::TapEvent&) { return tapped = true; });
  rig.ads->show("interstitial");
  for (const char* key : {"back", "escape", "space"}) {
    EXPECT_TRUE(rig.overlay.key(key, true)) << key << " went past the ad";
    EXPECT_TRUE(rig.overlay.key(key, false)) << key << " went past the ad";
  }
  rig.input.touch(plat::TouchPhase::Began, 160, 300, rig.timers.now());
  rig.input.touch(plat::TouchPhase::Ended, 160, 300, rig.timers.now());
  EXPECT_FALSE(tapped) << "a tap reached the app under the ad";
  EXPECT_EQ(rig.overlay.view(), "ad");
  // A press during the ad is the ad's, released after its end too.
  rig.overlay.key("back", true);
  // Runs past the 15 seconds with back still held, so its release comes when the overlay is
  // already closed.
  rig.wait(15100);
  ASSERT_EQ(rig.lines(), "closed");
  EXPECT_TRUE(rig.overlay.key("back", false)) << "the app saw the release of the ad's press";
  EXPECT_FALSE(rig.overlay.key("back", true)) << "a new press is the app's";
  EXPECT_FALSE(rig.overlay.key("back", false));
}

TEST(LocalAds, FailingAndSlowModes) {
  struct Case {
    AdMode mode;
    std::vector<std::string> atOnce, after4s;
    const char* shownAfter4s;
  };
  // A failing ad reports its error inside show() and never opens the overlay. A slow one is silent
  // for 4000 ms, then starts with its full 15 seconds ahead.
  const Case cases[] = {
      {AdMode::Fail, {"started error"}, {"started error"}, "closed"},
      {AdMode::Slow, {}, {"started"}, "ad: [\"Ad ends in 15\"]"},
  };
  for (const Case& c : cases) {
    Rig rig(c.mode);
    rig.ads->show("interstitial");
    EXPECT_EQ(rig.phases(), c.atOnce);
    EXPECT_EQ(rig.lines(), "closed");
    const json waiting = {{"phase", "waiting"}, {"leftMs", 4000}};
    EXPECT_EQ(rig.ads->state(), c.mode == AdMode::Slow ? waiting : json(nullptr));
    rig.wait(4000);
    EXPECT_EQ(rig.phases(), c.after4s);
    EXPECT_EQ(rig.lines(), c.shownAfter4s);
  }
}

TEST(LocalAds, OneAdAtATime) {
  Rig rig(AdMode::Ok);
  rig.ads->show("interstitial");
  rig.wait(1000);
  rig.ads->show("interstitial");
  // The clock reaches 16000 ms, past the first ad's end at 15000. A second ad queued behind it
  // would have added another "started".
  rig.wait(15000);
  EXPECT_EQ(rig.phases(), (std::vector<std::string>{"started", "ended"}));
  ASSERT_GE(rig.reports.size(), 4u);
  // The reports before it are show, the started event and the second show, which is logged even
  // though it is refused.
  EXPECT_EQ(rig.reports[3], (json{{"call", "busy"}})) << "the second show is turned away";
}

// The app's own ad request puts the ad over whatever screen shows, and the state line says so.
TEST(LocalAds, TheStateLineShowsTheAdOnShow) {
  Harness h;
  h.launch();
  h.platform->ads().show("interstitial");
  // Drops the launch's events, so the first state event is the one the script asks for.
  h.clearTrace();
  ASSERT_EQ(h.script("wait 2000\nstate\n"), 0) << h.scriptErrors;
  const json state = h.events("state").at(0);
  EXPECT_EQ(state["overlay"], (json{{"view", "ad"}, {"lines", {"Ad ends in 13"}}}));
  EXPECT_EQ(state["ad"]["phase"], "showing");
  // 15000 ms less the 2000 waited, with 1 ms allowed for frame rounding.
  EXPECT_NEAR(state["ad"]["leftMs"].get<double>(), 13000, 1);
}

}  // namespace
}  // namespace vexil::testing
