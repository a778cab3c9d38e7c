// Saves handed to the writer's thread while the game plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A game that runs on, its ball out of every obstacle's way, saving as it plays.
void play(Harness& h, int seconds) {
  for (int s = 0; s < seconds * 10; ++s) {
    if (auto ball = named(*h.platform, "ball")) ball->setPosition(-100000, -100000);
    h.wait(100);
  }
}

TEST(WriteBehind, AGamePlayedWithSavesBehindItLeavesWhatItShowedAndAGoodCitizen) {
  TempDir docs;
  json shown;
  long long tokens = 0, played = 0;
  {
    Harness h({.documents = &docs, .writeBehind = true});
    h.launch();
    h.app->gotoScene("maingame", 0);
    play(h, 20);
    tokens = h.app->data.obtokens;
    played = h.app->data.timeplayed;
    ASSERT_GT(played, 10);
    shown = h.app->stateJson()["files"];
    EXPECT_EQ(shown["chkftl2.hl1"]["timeplayed"], played) << "reads see what was handed over";
  }
  // The run has ended: every handed-over write is on disk.
  for (const std::string name : {"chkftl2.hl1", "acs.ac1", "cbadsdata.hl3", "sfxset.hl1"}) {
    const auto text = docs.read(name);
    ASSERT_TRUE(text) << name;
    EXPECT_EQ(json::parse(*text), shown[name]) << name << ": the state line showed otherwise";
  }
  Harness again({.documents = &docs});
  again.launch();
  EXPECT_TRUE(has(again.console(), "GOOD CITIZEN.  ~chkftl"));
  EXPECT_TRUE(has(again.console(), "GOOD CITIZEN.  ~ac"));
  EXPECT_EQ(again.app->data.obtokens, tokens);
  EXPECT_EQ(again.app->data.timeplayed, played);
}

TEST(WriteBehind, SavesThatFailAreToldOnceNamingTheFolderAndTheGameGoesOn) {
  Harness h({.writeBehind = true});
  h.launch();
  h.platform->writer().flush();  // the hook is set while the writer is idle
  h.platform->files().setFaultHook([](plat::FileOp op, const std::string& name) {
    return !(op == plat::FileOp::OpenTemp && name == "cbadsdata.hl3");
  });
  h.app->gotoScene("maingame", 0);
  const long long before = h.app->data.timeplayed;
  for (int second = 0; second < 5; ++second) {
    play(h, 1);
    h.platform->writer().flush(std::chrono::milliseconds(0));  // each second's save is tried
  }
  h.wait(100);
  const auto alerts = h.events("alert");
  ASSERT_EQ(alerts.size(), 1u) << "told once a run, not at every failed save";
  EXPECT_NE(alerts[0]["message"].get<std::string>().find(h.docs().path().string()),
            std::string::npos)
      << alerts[0]["message"];
  EXPECT_GE(h.platform->writer().failures(), 4);
  EXPECT_EQ(h.scene(), "maingame");
  EXPECT_GE(h.app->data.timeplayed, before + 4) << "the game goes on";
}

// A folder where a record should be: moved aside at the launch, the saves behind the game
// reach the disk, and the next launch finds a returning player.
TEST(WriteBehind, AFolderInPlaceOfARecordCostsOnlyItself) {
  for (const std::string name : {"chkftl2.hl1", "acs.ac1", "sfxset.hl1", "cbadsdata.hl3"}) {
    SCOPED_TRACE(name);
    TempDir docs;
    std::filesystem::create_directory(docs.path() / name);
    {
      Harness h({.documents = &docs, .writeBehind = true});
      h.launch();
    }
    EXPECT_TRUE(docs.read("chkftl2.hl1")) << "the first launch's records reached the disk";
    Harness again({.documents = &docs});
    again.launch();
    EXPECT_TRUE(has(again.console(), "You played this game before!"));
  }
}

}  // namespace
}  // namespace vexil::testing
