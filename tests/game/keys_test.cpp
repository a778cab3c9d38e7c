// The keys a player reaches for on a desktop.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/find.h"
#include "tests/support/games.h"

namespace vexil::testing {
namespace {

void press(Harness& h, const std::string& key) {
  ASSERT_EQ(h.script("key " + key + " down\nkey " + key + " up\n"), 0) << h.scriptErrors;
}

TEST(Keys, PauseKeyDoesWhatThePauseAndResumeButtonsWouldDoNow) {
  auto h = gameWithLives(3);
  // The pause button is still on its way in: there is nothing to press yet.
  press(*h, "pause");
  EXPECT_EQ(gameState(*h->app)["n"]["ispaused"], 0);
  h->wait(2000);
  press(*h, "pause");
  EXPECT_EQ(gameState(*h->app)["n"]["ispaused"], 1);
  // The menu is sliding in, its resume button not yet under a finger.
  press(*h, "pause");
  EXPECT_EQ(gameState(*h->app)["n"]["ispaused"], 1);
  h->wait(700);
  press(*h, "pause");
  EXPECT_EQ(gameState(*h->app)["n"]["ispaused"], 0);
}

TEST(Keys, FullScreenIsRememberedInTheSettingsRecordBesideItsOtherFields) {
  Harness h;
  h.launch();
  h.app->storage.saveTable({{"soundon", true}}, "sfxset.hl1");
  auto settings = [&] { return h.app->storage.loadTable("sfxset.hl1").value(); };
  press(h, "fullscreen");
  EXPECT_EQ(settings()["fullscreen"], true);
  EXPECT_EQ(settings()["soundon"], true);
  press(h, "fullscreen");
  EXPECT_EQ(settings()["fullscreen"], false);
}

}  // namespace
}  // namespace vexil::testing
