// What boot wires: the seed line first, and the services the host hands in.
#include "screens/start/boot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

// An ad network that never has a video to show.
class NoVideoAds : public plat::AdService {
 public:
  // Notes provider and app id as one string for the test to compare, and keeps the listener for
  // show().
  void init(const std::string& provider, const std::string& appId,
            std::function<void(const plat::AdEvent&)> listener) override {
    inits.push_back(provider + " " + appId);
    listener_ = std::move(listener);
  }
  // Reports the failed start from inside the call, so a test can check the result without waiting.
  // Before init() there is no listener and nothing is reported.
  void show(const std::string&) override {
    if (listener_) listener_({plat::AdEvent::Phase::Started, true, "no fill"});
  }
  std::vector<std::string> inits;

 private:
  std::function<void(const plat::AdEvent&)> listener_;
};

TEST(Boot, TheRunsFirstLineIsItsSeed) {
  Harness h({.seed = 987654321});
  h.launch();
  // Fatal when the trace is empty, since front() needs an element.
  ASSERT_FALSE(h.trace.kept().empty());
  EXPECT_EQ(h.trace.kept().front(),
            (nlohmann::json{{"event", "seed"}, {"seed", 987654321}, {"t", 0}}));
}

TEST(Boot, AnAdServiceFromTheHostReachesTheApp) {
  // Watches the service without owning it; the factory hands ownership over with the unique_ptr it
  // returns.
  NoVideoAds* ads = nullptr;
  Harness h({.services = {.ads = [&](const plat::ServiceContext&) {
               auto made = std::make_unique<NoVideoAds>();
               ads = made.get();
               return made;
             }}});
  ASSERT_NE(ads, nullptr);
  h.start();
  EXPECT_EQ(ads->inits, std::vector<std::string>{"localvideo com.tavrilon.vexil.android"});
  int failedStarts = 0;
  // The listener is called for as long as the returned subscription is held.
  Subscription listening_ = h.app->listenToAds([&](const plat::AdEvent& e) {
    if (e.phase == plat::AdEvent::Phase::Started && e.isError) ++failedStarts;
  });
  h.platform->ads().show("video");
  EXPECT_EQ(failedStarts, 1) << "a video that fails to start reaches the app's listener";
  // Moving hands the subscription on, so resetting the new holder ends it: the second failed start
  // leaves the count at 1.
  Subscription ended = std::move(listening_);
  ended.reset();
  h.platform->ads().show("video");
  EXPECT_EQ(failedStarts, 1) << "an ended subscription hears nothing";
  EXPECT_TRUE(h.events("ad").empty()) << "nothing of the local service is left";
}

}  // namespace
}  // namespace vexil::testing
