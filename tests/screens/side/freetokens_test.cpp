// The free tokens screen: an ad watched to its end pays once, a failed start retries while the
// network answers, no network earns nothing, a reward survives a failed write, and the ways back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"
#include "tests/support/listener.h"

namespace vexil::testing {
namespace {

using nlohmann::json;
using plat::AdEvent;
using plat::AdMode;

// An ad network that fails or plays each ad as it is told, the first ones from a list; an ad
// that plays ends 100 ms after its start.
class ScriptedAds : public plat::AdService {
 public:
  ScriptedAds(const plat::ServiceContext& c, std::vector<bool> plays, int& shows)
      : timers_(c.timers, c.transitions), plays_(std::move(plays)), shows_(shows) {}
  void init(const std::string&, const std::string&,
            std::function<void(const AdEvent&)> listener) override {
    listener_ = std::move(listener);
  }
  void show(const std::string&) override {
    const bool play = next_ < plays_.size() ? plays_[next_] : true;
    ++next_;
    ++shows_;
    if (!play) {
      listener_({AdEvent::Phase::Started, true, "no fill"});
      return;
    }
    listener_({AdEvent::Phase::Started, false, ""});
    timers_.after(100, [this] { listener_({AdEvent::Phase::Ended, false, ""}); });
  }

 private:
  plat::TimerGroup timers_;
  std::vector<bool> plays_;
  std::size_t next_ = 0;
  int& shows_;
  std::function<void(const AdEvent&)> listener_;
};

class FreeTokensTest : public ::testing::Test {
 protected:
  // A returning player with 10 time and 100 obstacle tokens on the screen, come from
  // `from`, with ads as `ads` makes them and the network as given.
  void open(plat::Platform::Services services, std::optional<bool> network = true,
            const std::string& from = "menu") {
    h = std::make_unique<Harness>(
        Harness::Setup{.services = std::move(services), .writeBehind = !inlineSaves});
    h->system->networkUp = network;
    h->launch();
    App& app = *h->app;
    app.data.timetokens = 10;
    app.data.obtokens = 100;
    ASSERT_TRUE(app.saveData());
    app.prevscene = from;
    app.gotoScene("freetokens");
    h->wait(1000);  // past the slide-in and the token bar's 760 ms
    ASSERT_EQ(h->scene(), "freetokens");
    h->clearTrace();
  }
  void open(AdMode mode, std::optional<bool> network = true, const std::string& from = "menu") {
    open(local(mode), network, from);
  }
  static plat::Platform::Services local(AdMode mode) {
    return {.ads = [mode](const plat::ServiceContext& c) {
      return std::make_unique<plat::LocalAdService>(c, plat::LocalAdOptions{.mode = mode});
    }};
  }

  json state() { return gameState(*h->app); }
  json disk() { return json::parse(h->docs().read("chkftl2.hl1").value_or("null")); }
  bool shows(const std::string& text) {
    auto view = h->platform->scenes().view("freetokens");
    if (!view) return false;
    for (const auto& v : plat::collectVisible(*view))
      if (v.text == text) return true;
    return false;
  }
  // A text that may be set on several lines.
  bool says(const std::string& text) {
    std::string all;
    for (const auto& v : plat::collectVisible(*h->platform->scenes().view("freetokens")))
      if (!v.text.empty()) all += v.text + " ";
    return all.find(text) != std::string::npos;
  }
  bool backShown() {
    for (const auto& v : plat::collectVisible(*h->platform->scenes().view("freetokens")))
      if (v.image == h->app->theme().backbtn) return true;
    return false;
  }
  bool musicPaused() { return h->audio->channels().at(h->app->sfx.bkgchannel).paused; }
  std::vector<double> adShows() {
    std::vector<double> out;
    for (const auto& e : h->events("ad"))
      if (e["call"] == "show") out.push_back(e["t"]);
    return out;
  }
  void tapAt(double x, double y) {
    ASSERT_EQ(h->script("tap " + std::to_string(x) + " " + std::to_string(y) + "\n"), 0)
        << h->scriptErrors;
  }
  void tapOn(const std::string& name) {
    auto o = named(*h->platform, name, "freetokens");
    ASSERT_TRUE(o) << "no " << name;
    const plat::Bounds b = o->contentBounds();
    tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  void backButton() { tapAt(31, 31); }
  void watch(const std::string& offer) {
    tapOn(offer);
    h->wait(15100);
    ASSERT_EQ(state()["state"], "reward");
  }

  std::unique_ptr<Harness> h;
  // Saves written when made, as in the browser, where a failed one is known at once.
  bool inlineSaves = false;
};

TEST_F(FreeTokensTest, AWatchedAdPaysItsOfferOnce) {
  struct Case {
    const char* offer;
    int time, ob;
  };
  for (const Case& c : {Case{"offer 4", 14, 100}, Case{"offer 30", 10, 130}}) {
    open(AdMode::Ok);
    tapOn(c.offer);
    EXPECT_EQ(state()["state"], "watching");
    EXPECT_TRUE(musicPaused()) << "the ad plays over the music";
    h->wait(15100);
    EXPECT_FALSE(musicPaused()) << "the music comes back with the ad's end";
    EXPECT_EQ(state()["reward"], std::string(c.offer).substr(6));
    EXPECT_TRUE(shows("Here are your tokens!"));
    EXPECT_FALSE(shows("Watch a short video"));
    EXPECT_FALSE(backShown()) << "the reward is collected, or the back key leaves without it";
    tapOn("collect");
    tapOn("collect");  // the panel is gone after the first
    EXPECT_EQ(h->app->data.timetokens, c.time) << c.offer;
    EXPECT_EQ(h->app->data.obtokens, c.ob) << c.offer;
    EXPECT_EQ(disk()["timetokens"], c.time);
    EXPECT_EQ(disk()["obtokens"], c.ob);
    EXPECT_TRUE(shows(std::to_string(c.time)) && shows(std::to_string(c.ob))) << "the token bar";
    EXPECT_EQ(state()["state"], "offers");
    EXPECT_TRUE(shows("Watch a short video") && backShown());
  }
}

TEST_F(FreeTokensTest, AFailedStartRetriesEverySecondWhileTheCheckPasses) {
  open(AdMode::Fail);
  tapOn("offer 30");
  h->wait(3500);
  const std::vector<double> shown = adShows();
  ASSERT_EQ(shown.size(), 4u);
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NEAR(shown[i] - shown[i - 1], 1000, 1);
  EXPECT_EQ(state()["state"], "loading");
  EXPECT_EQ(state()["retries"], json{"sometimer2"});
  EXPECT_TRUE(shows("Video is loading..."));
  EXPECT_FALSE(shows("Watch a short video"));
  EXPECT_TRUE(backShown()) << "the check passed";
  h->back();
  h->wait(3000);
  EXPECT_EQ(h->scene(), "menu");
  EXPECT_EQ(adShows().size(), 4u) << "a retry outlived the screen";
}

// The retry still asks for one ad after the check failed; it plays, and pays nothing. The next
// visit earns again.
TEST_F(FreeTokensTest, OfflineEarnsNothingOnThatVisit) {
  int asked = 0;
  open({.ads =
            [&asked](const plat::ServiceContext& c) {
              return std::make_unique<ScriptedAds>(c, std::vector<bool>{false}, asked);
            }},
       false);
  tapOn("offer 4");
  h->wait(100);
  EXPECT_EQ(state()["state"], "offline");
  EXPECT_TRUE(shows("Connection not available"));
  EXPECT_TRUE(says("Check your Internet connection and try again."));
  EXPECT_FALSE(shows("Video is loading...") || shows("Watch a short video"));
  EXPECT_TRUE(backShown());
  h->wait(2000);
  EXPECT_EQ(asked, 2) << "the retry asks once more, and no more";
  EXPECT_EQ(state()["state"], "offline");
  EXPECT_FALSE(shows("Here are your tokens!"));
  EXPECT_EQ(disk()["timetokens"], 10);

  backButton();
  h->wait(600);
  ASSERT_EQ(h->scene(), "menu");
  h->app->gotoScene("freetokens");
  h->wait(1000);
  tapOn("offer 4");
  h->wait(200);
  EXPECT_EQ(state()["state"], "reward") << "a new visit earns again";
}

TEST_F(FreeTokensTest, ARewardWhoseSaveFailedIsSavedBeforeLeaving) {
  inlineSaves = true;
  for (const bool diskBack : {true, false}) {
    open(AdMode::Ok);
    watch("offer 4");
    auto& files = h->platform->files();
    files.setFaultHook([](plat::FileOp, const std::string&) { return false; });
    tapOn("collect");
    EXPECT_EQ(h->app->data.timetokens, 14) << "the reward is held";
    EXPECT_TRUE(shows("14"));
    EXPECT_EQ(disk()["timetokens"], 10);
    EXPECT_EQ(h->console().back(), "reward not saved, trying again");
    if (diskBack) files.setFaultHook(nullptr);
    h->back();
    h->wait(600);
    EXPECT_EQ(h->scene(), "menu");
    EXPECT_EQ(disk()["timetokens"], diskBack ? 14 : 10);
    const auto lines = h->console();
    EXPECT_NE(std::find(lines.begin(), lines.end(), diskBack ? "reward saved" : "reward not saved"),
              lines.end());
  }
}

// The back button resumes the music an ad request paused; the back key leaves it paused.
TEST_F(FreeTokensTest, BothWaysBackLeadToPrevscene) {
  struct Case {
    const char* from;
    bool key;
  };
  for (const Case& c :
       {Case{"menu", true}, Case{"menu", false}, Case{"buystuff", true}, Case{"buystuff", false}}) {
    open(AdMode::Fail, true, c.from);
    tapOn("offer 4");
    h->wait(100);
    ASSERT_TRUE(musicPaused());
    if (c.key) {
      h->back();
    } else {
      backButton();
    }
    h->wait(600);
    EXPECT_EQ(h->scene(), c.from);
    EXPECT_EQ(musicPaused(), c.key) << (c.key ? "back key" : "back button") << " to " << c.from;
  }
}

// Through local listeners in place of the game's own host: a refused connect is no network, and
// a screen left while the connect hangs hears nothing of it.
TEST_F(FreeTokensTest, TheCheckConnectsForReal) {
  {
    Listener refuses(Listener::Kind::Refuses);
    open(AdMode::Fail, std::nullopt);
    h->system->connectTo = plat::Endpoint{"127.0.0.1", refuses.port()};
    tapOn("offer 4");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state()["checking"] == true && std::chrono::steady_clock::now() < until) {
      h->wait(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(state()["state"], "offline");
    EXPECT_EQ(h->events("connect").at(0)["host"], h->app->settings.connectivityHost);
  }
  {
    Listener silent(Listener::Kind::Silent);
    open(AdMode::Fail, std::nullopt);
    h->system->connectTo = plat::Endpoint{"127.0.0.1", silent.port()};
    tapOn("offer 4");
    EXPECT_EQ(state()["checking"], true);
    EXPECT_EQ(h->platform->connectionChecksPending(), 1u);
    h->back();
    h->wait(600);
    EXPECT_EQ(h->scene(), "menu");
    EXPECT_EQ(h->platform->connectionChecksPending(), 0u) << "the check outlived its screen";
  }
}

}  // namespace
}  // namespace vexil::testing
