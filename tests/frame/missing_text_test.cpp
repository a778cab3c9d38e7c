// A text key that no table has is a console line and the key shown, on every screen, long
// after the screen that chose the language is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/scenes.h"
#include "frame/text/text.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

const char* const kEveryScreen[] = {
    scene::kMenu,
    scene::kQuitConfirmation,
    scene::kCompensation,
    scene::kGame,
    scene::kGameOver,
    scene::kStore,
    scene::kAchievements,
    scene::kHighScores,
    scene::kInfo,
    scene::kFreeTokens,
    scene::kTutorialBall,
    scene::kTutorialCrate,
    scene::kDragLesson,
    scene::kTutorialObstacleTokens,
    scene::kTutorialTimeTokens,
    scene::kTutorialSpending,
    scene::kTutorialGift,
    scene::kTeleportLesson,
    scene::kRestartGame,
    scene::kRestartInfo,
    scene::kRestartDragLesson,
};

bool said(const Harness& h, const std::string& line) {
  const auto lines = h.console();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The texts the launch check made tell of a miss on every screen after it is gone.
TEST(MissingText, IsSaidAndShownOnEveryScreenAfterTheLaunchCheck) {
  Harness h;
  h.launch();
  for (const char* name : kEveryScreen) {
    h.app->gotoScene(name);
    h.wait(1500);
    const std::string key = std::string("nosuch-") + name;
    EXPECT_EQ(h.app->adt.l.at(key), key) << "on " << h.scene();
    EXPECT_TRUE(said(h, "missing text: " + key + " (en)")) << "on " << h.scene();
  }
}

// With no text at all, every screen builds and shows its keys.
TEST(MissingText, EveryScreenBuildsWithEveryKeyMissing) {
  Harness h;
  h.launch();
  App& app = *h.app;
  app.adt.l = Texts({}, "en", {}, [&app](const std::string& line) { app.console(line); });
  for (const char* name : kEveryScreen) {
    app.gotoScene(name);
    h.wait(1500);
    EXPECT_FALSE(h.exited()) << "on " << name;
  }
  app.gotoScene(scene::kMenu);
  h.wait(1500);
  EXPECT_TRUE(said(h, "missing text: st (en)"));
  EXPECT_TRUE(findObject(h.platform->scenes().view(scene::kMenu), [](const plat::DisplayObject& o) {
    auto* b = dynamic_cast<const plat::Button*>(&o);
    return b && b->label() == "st";
  })) << "the start button shows its key";
}

}  // namespace
}  // namespace vexil::testing
