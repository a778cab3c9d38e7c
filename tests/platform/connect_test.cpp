// The connectivity check: a connect off the game's thread to local listeners that accept,
// refuse or never answer, whose answer comes back as an event of a later frame.
#include "platform/connect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/listener.h"

namespace vexil::testing {
namespace {

// Runs frames until the answer is in; none if it has not come after `limitMs` of wall time.
std::optional<bool> awaitAnswer(Harness& h, const std::optional<bool>& answer, int limitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!answer && std::chrono::steady_clock::now() < until) {
    h.wait(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return answer;
}

struct RealNetwork : Harness {
  RealNetwork() {
    system->networkUp.reset();
    launch();
  }
};

TEST(ConnectionCheck, AnswersFromLocalListeners) {
  struct Case {
    Listener::Kind kind;
    int timeoutMs;
    bool connected;
  };
  const Case cases[] = {
      {Listener::Kind::Accepts, 5000, true},
      {Listener::Kind::Refuses, 5000, false},
      {Listener::Kind::Silent, 300, false},
  };
  for (const Case& c : cases) {
    RealNetwork h;
    Listener l(c.kind);
    std::optional<bool> answer;
    h.platform->checkConnection("127.0.0.1", l.port(), c.timeoutMs,
                                [&](bool connected) { answer = connected; });
    EXPECT_EQ(awaitAnswer(h, answer, 10000), c.connected) << "listener " << int(c.kind);
    EXPECT_EQ(h.platform->connectionChecksPending(), 0u);
  }
}

TEST(ConnectionCheck, FramesRunOnWhileAConnectHangs) {
  RealNetwork h;
  Listener silent(Listener::Kind::Silent);
  std::optional<bool> answer;
  const plat::CheckId id = h.platform->checkConnection("127.0.0.1", silent.port(), 60000,
                                                       [&](bool connected) { answer = connected; });
  // Frames that waited for the connect would have waited a minute, and brought its answer.
  for (int i = 0; i < 60; ++i) h.wait(1000.0 / 30);
  EXPECT_FALSE(answer) << "a connect to a silent listener answered within its minute";
  EXPECT_EQ(h.platform->connectionChecksPending(), 1u);
  h.platform->cancelConnectionCheck(id);
  EXPECT_EQ(h.platform->connectionChecksPending(), 0u);
  // A check still hanging when the platform goes does not hold up its end either.
  h.platform->checkConnection("127.0.0.1", silent.port(), 60000, [](bool) {});
}

TEST(ConnectionCheck, ACancelledCheckNeverAnswers) {
  RealNetwork h;
  Listener accepts(Listener::Kind::Accepts);
  int answers = 0;
  const plat::CheckId id =
      h.platform->checkConnection("127.0.0.1", accepts.port(), 5000, [&](bool) { ++answers; });
  h.platform->cancelConnectionCheck(id);
  // Long enough for the connect to finish; its answer must still not come.
  std::optional<bool> probe;
  h.platform->checkConnection("127.0.0.1", accepts.port(), 5000,
                              [&](bool connected) { probe = connected; });
  ASSERT_EQ(awaitAnswer(h, probe, 10000), true);
  h.wait(200);
  EXPECT_EQ(answers, 0);
  h.platform->cancelConnectionCheck(id);  // a stale handle is a checked no-op
}

// A run that must be reproducible gets its host's fixed answer on the next frame, and the
// trace shows the check.
TEST(ConnectionCheck, AFixedNetworkAnswersOnTheNextFrame) {
  for (const bool up : {true, false}) {
    Harness h;
    h.system->networkUp = up;
    h.launch();
    h.clearTrace();
    std::vector<bool> answers;
    h.platform->checkConnection("www.example.invalid", 80, 5000,
                                [&](bool connected) { answers.push_back(connected); });
    EXPECT_TRUE(answers.empty()) << "answered inside the call";
    h.platform->frame(h.platform->now() + 1);
    EXPECT_EQ(answers, std::vector<bool>{up});
    const auto lines = h.events("connect");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["host"], "www.example.invalid");
    EXPECT_EQ(lines[1]["connected"], up);
  }
}

// What --connect gives boot replaces the build's own host, so a run never reaches it.
TEST(ConnectionCheck, TheConnectOptionTakesThePlaceOfTheBuildsHost) {
  plat::HeadlessHost host;
  TempDir docs;
  Booted b = boot({.host = host.services(),
                   .documents = docs.path(),
                   .assets = VEXIL_ASSET_DIR,
                   .connect = plat::Endpoint{"127.0.0.1", 8080}});
  EXPECT_EQ(b.app->settings.connectivityHost, "127.0.0.1");
  EXPECT_EQ(b.app->settings.connectivityPort, 8080);
}

}  // namespace
}  // namespace vexil::testing
