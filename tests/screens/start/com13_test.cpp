// The compensation notice pays its 2400 tokens once: against quick taps, a crash at any write
// of the grant and a settings record lost afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// The process dying at a primitive step.
struct Crash {};

constexpr int kBefore = 30, kGift = 2400;
constexpr const char* kDue = R"({"rated13":false,"soundon":true,"compd13":false})";

// A returning player of an older version, for whom the notice is due.
class CompensationTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }

  // A new documents folder holding that player.
  void fresh() {
    docs = std::make_unique<TempDir>();
    Harness first({.documents = docs.get()});
    first.launch();
    first.app->data.obtokens = kBefore;
    // A player of the version before the gift: the record does not say it is settled.
    first.app->data.gifts.reset();
    first.app->saveData();
    docs->write("sfxset.hl1", kDue);
  }

  // A launch, past the launch check's route and the fade that follows it.
  std::unique_ptr<Harness> run() {
    // Inline: the crashes are simulated in the disk layer, on the caller's thread.
    auto h =
        std::make_unique<Harness>(Harness::Setup{.documents = docs.get(), .writeBehind = false});
    h->launch();
    h->wait(400);
    for (const auto& line : h->console())
      EXPECT_EQ(line.find("CHEATED"), std::string::npos) << "a crash must not read as cheating";
    return h;
  }

  static void tapGrant(Harness& h) {
    auto o = named(*h.platform, "grant", "com13");
    ASSERT_TRUE(o) << "no grant button on " << h.scene();
    const plat::Bounds b = o->contentBounds();
    h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
             std::to_string((b.yMin + b.yMax) / 2) + "\n");
  }

  int balance() { return json::parse(*docs->read("chkftl2.hl1"))["obtokens"]; }
  json settings() {
    auto text = docs->read("sfxset.hl1");
    return text ? json::parse(*text) : json();
  }

  std::unique_ptr<TempDir> docs;
};

TEST_F(CompensationTest, TwoQuickTapsGrantOnceThenTheMenu) {
  auto h = run();
  ASSERT_EQ(h->scene(), "com13");
  EXPECT_EQ(h->app->returnTo, "menu");
  const auto sounds = h->events("sound").size();
  tapGrant(*h);
  h->wait(30);
  tapGrant(*h);
  EXPECT_EQ(h->scene(), "com13") << "the notice fades out before it leaves";
  h->wait(1000);
  EXPECT_EQ(h->scene(), "menu");
  EXPECT_EQ(balance(), kBefore + kGift);
  EXPECT_EQ(settings()["compd13"], true);
  EXPECT_EQ(settings()["soundon"], true) << "the rest of the settings record stays";
  for (size_t i = sounds; i < h->events("sound").size(); ++i)
    EXPECT_NE(h->events("sound")[i]["file"], "audio/sidestick01.mp3") << "the grant clicks";
  h.reset();
  EXPECT_EQ(run()->scene(), "menu") << "the notice is not shown again";
}

TEST_F(CompensationTest, BackKeyGrantsNothingAndTheNoticeComesAgain) {
  auto h = run();
  ASSERT_EQ(h->scene(), "com13");
  h->back();
  h->wait(600);
  EXPECT_EQ(h->scene(), "menu");
  EXPECT_EQ(balance(), kBefore);
  EXPECT_EQ(settings()["compd13"], false);
  h.reset();
  EXPECT_EQ(run()->scene(), "com13");
}

TEST_F(CompensationTest, ACrashAtAnyWriteOfTheGrantPaysOnceOrOffersAgain) {
  int steps = 0;
  {
    auto h = run();
    h->platform->files().setFaultHook([&](plat::FileOp, const std::string&) {
      ++steps;
      return true;
    });
    tapGrant(*h);
    h->platform->files().setFaultHook(nullptr);
  }
  ASSERT_GT(steps, 0);

  for (int crashAt = 0; crashAt < steps; ++crashAt) {
    SCOPED_TRACE("crash at write step " + std::to_string(crashAt + 1) + " of " +
                 std::to_string(steps));
    fresh();
    {
      auto h = run();
      ASSERT_EQ(h->scene(), "com13");
      int seen = 0;
      h->platform->files().setFaultHook([&](plat::FileOp, const std::string&) {
        if (seen++ == crashAt) throw Crash{};
        return true;
      });
      EXPECT_THROW(tapGrant(*h), Crash);
      // Dead: nothing more reaches the disk.
      h->platform->files().setFaultHook([](plat::FileOp, const std::string&) { return false; });
    }
    auto h = run();
    if (h->scene() == "com13") {
      EXPECT_EQ(balance(), kBefore) << "offered again, so not paid";
      tapGrant(*h);
      h->wait(1000);
    } else {
      EXPECT_EQ(h->scene(), "menu");
    }
    EXPECT_EQ(balance(), kBefore + kGift);
    h.reset();
    EXPECT_EQ(run()->scene(), "menu");
    EXPECT_EQ(balance(), kBefore + kGift) << "paid twice";
  }
}

TEST_F(CompensationTest, ALostSettingsRecordOffersTheNoticeOnlyWhenItWasNotPaid) {
  struct Case {
    const char* what;
    bool granted;
    const char* settingsText;  // none: deleted
    const char* scene;
  };
  const Case cases[] = {
      {"deleted after the grant", true, nullptr, "menu"},
      {"unreadable after the grant", true, "{not json", "menu"},
      {"deleted, never granted", false, nullptr, "com13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    if (c.granted) {
      auto h = run();
      tapGrant(*h);
      h->wait(1000);
    } else {
      // A player who started fresh: shown as granted, never paid.
      docs->write("sfxset.hl1", R"({"rated13":false,"soundon":true,"compd13":true})");
    }
    std::filesystem::remove(docs->path() / "sfxset.hl1");
    if (c.settingsText) docs->write("sfxset.hl1", c.settingsText);
    EXPECT_EQ(run()->scene(), c.scene);
    EXPECT_EQ(balance(), kBefore + (c.granted ? kGift : 0));
  }
}

}  // namespace
}  // namespace vexil::testing
