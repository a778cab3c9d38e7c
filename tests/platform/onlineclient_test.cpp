// The online client's logic over an Http the test answers and a clock it moves: what each
// answer of the server does to the outbox, the registration and the views' calls.
#include "platform/onlineclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/services.h"

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using plat::HttpRequest;
using plat::HttpResponse;
using plat::OnlineClient;
using namespace std::chrono_literals;

// The tests search console lines, request addresses and files on disk for this exact text, so it
// has to be distinctive enough that a match can only mean a leak.
const std::string kSecret = "5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7";

// Requests wait until the test answers them; answers come from the next poll().
struct FakeHttp : plat::Http {
  // A request still waiting, with the callback that answer() later moves out of it.
  struct Call {
    HttpRequest request;
    Done done;
  };
  // The request is copied into sent before it is moved into open; the other way round, sent would
  // record an emptied request. Progress is ignored, so no test sees partial transfers.
  void send(HttpRequest request, Done done, Progress) override {
    sent.push_back(request);
    open.push_back({std::move(request), std::move(done)});
  }
  // The answers are moved out before any callback runs, because a callback may start new work on
  // this object while the loop is going. Whatever becomes ready meanwhile waits for the next
  // poll().
  void poll() override {
    auto due = std::move(ready);
    ready.clear();
    for (auto& [done, a] : due) done(a);
  }
  // Drops the waiting requests without calling their callbacks. sent keeps them, so count() still
  // includes what was cancelled.
  void cancelAll() override { open.clear(); }

  // "PUT /v1/players/7/runs/...": the method and the address on the server.
  static std::string said(const HttpRequest& r) {
    const std::string base = "http://game.test";
    return r.method + " " + (r.url.rfind(base, 0) == 0 ? r.url.substr(base.size()) : "?" + r.url);
  }
  // The open requests, oldest first.
  std::vector<std::string> pending() const {
    std::vector<std::string> out;
    for (const auto& c : open) out.push_back(said(c.request));
    return out;
  }
  // Counts over sent, not open, so answered requests and repeated tries are included.
  std::size_t count(const std::string& start) const {
    return std::count_if(sent.begin(), sent.end(),
                         [&](const HttpRequest& r) { return said(r).rfind(start, 0) == 0; });
  }
  // Answers the oldest open request whose method and address hold `start`.
  bool answer(const std::string& start, long status, json body = nullptr,
              std::vector<std::pair<std::string, std::string>> headers = {}) {
    // The match is by prefix, and open is in sending order, so the oldest match wins. The callback
    // does not run here: the answer only goes into ready, and the client learns of it at the next
    // poll().
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (said(it->request).rfind(start, 0) != 0) continue;
      HttpResponse a;
      a.status = status;
      a.headers = std::move(headers);
      // A null body leaves the response body empty instead of sending the text "null".
      if (!body.is_null()) a.body = body.dump();
      // Status 0 stands for no answer from the server at all, so it carries an error text instead.
      if (status == 0) a.error = "refused";
      // The callback has to be moved out before erase() destroys the Call that holds it. The loop
      // returns straight after, as the iterator is no longer valid.
      ready.emplace_back(std::move(it->done), std::move(a));
      open.erase(it);
      return true;
    }
    return false;
  }

  std::vector<HttpRequest> sent;
  std::deque<Call> open;
  std::vector<std::pair<Done, HttpResponse>> ready;
};

// One player's machine. The directory, the clock and the Http belong to the rig and not to the
// client, so calling make() a second time acts as a new launch over the same files.
struct Rig {
  explicit Rig(bool registered = true) : services(dir.path()) {
    if (registered) dir.write("online.json", json{{"player", 7}, {"secret", kSecret}}.dump());
  }
  std::unique_ptr<OnlineClient> make() {
    // The clock is read through this rig, so the rig must outlive its clients and stay where it is
    // in memory. The address ends in a slash here, while the requests are expected with a single
    // one before "v1".
    auto c = std::make_unique<OnlineClient>(OnlineClient::Config{.url = "http://game.test/",
                                                                 .documents = dir.path(),
                                                                 .now = [this] { return now; },
                                                                 .seed = 5},
                                            http);
    c->attach(services.context());
    return c;
  }
  // Takes in the answers given, then lets `later` pass and starts what is due.
  void step(OnlineClient& c, std::chrono::milliseconds later = 0ms) {
    // The first poll handles answers at the old time, so a wait that an answer begins is measured
    // from before the jump. With one poll after the jump, step(c, 10min) would only begin the wait
    // and never reach its end.
    c.poll();
    now += later;
    c.poll();
  }
  std::vector<std::string> outbox() const {
    std::vector<std::string> names;
    // Only names ending in .run count, so a file set aside as .run.bad is left out. The iterator
    // throws if the outbox directory does not exist.
    for (const auto& e : fs::directory_iterator(dir.path() / "outbox"))
      if (e.path().extension() == ".run") names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above services, which is built from its path: members are initialised in the order
  // they are declared.
  TempDir dir;
  ServiceRig services;
  FakeHttp http;
  OnlineClient::Clock::time_point now{std::chrono::hours(1000)};
};

// The server's answer to a run it has taken but not judged. Its run "x" and player 7 need not
// match the request; the registration test gives it to player 9 as well.
const json kPending = {
    {"player", 7}, {"run", "x"}, {"status", "pending"}, {"scores", json::array()}};

TEST(OnlineClient, EachAnswerToARunKeepsItDropsItOrStopsTheSending) {
  struct Case {
    long status;
    json body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool dropped;       // gone from the outbox
    std::string shown;  // the run's status in the player's list
    bool retried;       // sent again a little later
  };
  const json conflict = {{"code", "run_conflict"}, {"message", "this id holds another run"}};
  const json bad = {{"code", "bad_replay"}, {"message", "the recording was cut"}};
  // Four groups: 200 and 202 take the run; 409, 413 and 422 refuse it for good, so it leaves the
  // outbox; 500, 503, 0, 429 and 400 keep it for another try; 401 and 403 keep it but stop the
  // sending.
  const std::vector<Case> cases = {
      {202, kPending, {}, true, "pending", false},
      {200, kPending, {}, true, "pending", false},
      {409, conflict, {}, true, "rejected", false},
      {413, {{"code", "too_large"}, {"message", "too large"}}, {}, true, "rejected", false},
      {422, bad, {}, true, "rejected", false},
      {500, {{"code", "internal"}}, {}, false, "queued", true},
      {503, nullptr, {}, false, "queued", true},
      {0, nullptr, {}, false, "queued", true},
      {429, nullptr, {{"retry-after", "2"}}, false, "queued", true},
      {400, {{"code", "bad_request"}}, {}, false, "queued", true},
      {401, nullptr, {}, false, "queued", false},
      {403, nullptr, {}, false, "queued", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("answered " + std::to_string(c.status));
    Rig rig;
    auto client = rig.make();
    std::string error;
    ASSERT_TRUE(
        client->queue("the replay\n", json::array({{{"leaderboard", "b"}, {"score", 12}}}), error));
    rig.step(*client);
    ASSERT_EQ(rig.outbox().size(), 1u);
    // A copy, since a retry appends to sent and could move its elements, leaving a reference
    // dangling.
    const HttpRequest put = rig.http.sent.back();
    EXPECT_EQ(put.body, "the replay\n");
    ASSERT_TRUE(rig.http.answer("PUT /v1/players/7/runs/", c.status, c.body, c.headers));
    rig.step(*client);
    EXPECT_EQ(rig.outbox().size(), c.dropped ? 0u : 1u);
    ASSERT_FALSE(client->runs().empty());
    EXPECT_EQ(client->runs()[0].status, c.shown);
    if (c.status == 409 || c.status == 422) {
      EXPECT_EQ(client->runs()[0].reason, c.body["message"]);
    }
    // Past the longest wait between tries.
    rig.step(*client, 10min);
    // Counting only PUT leaves out the status checks that follow a run the server has taken.
    EXPECT_EQ(rig.http.count("PUT "), c.retried ? 2u : 1u);
    if (c.retried) {
      EXPECT_EQ(rig.http.sent.back().url, put.url) << "the same run, the same id";
    }
    const bool refused = c.status == 401 || c.status == 403;
    // Only a refused player is reported, and once; ordinary retries and rejected runs leave the
    // console empty.
    EXPECT_EQ(rig.services.console.size(), refused ? 1u : 0u);
    for (const auto& line : rig.services.console)
      EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
  }
}

TEST(OnlineClient, RunsGoOneAtATimeInTheOrderTheyEnded) {
  Rig rig;
  auto client = rig.make();
  std::string error;
  for (const char* replay : {"one\n", "two\n", "three\n"})
    client->queue(replay, json::array(), error);
  std::vector<std::string> bodies;
  for (int i = 0; i < 3; ++i) {
    // Takes in the answer given at the end of the previous pass, which frees the client to start
    // the next run.
    rig.step(*client);
    const auto open = rig.http.pending();
    // Only PUTs are counted, because other requests may be open beside the run.
    ASSERT_EQ(std::count_if(open.begin(), open.end(),
                            [](const std::string& r) { return r.rfind("PUT", 0) == 0; }),
              1)
        << "one run at a time";
    bodies.push_back(rig.http.sent.back().body);
    // The first is answered late: the same run goes again, ahead of the others.
    if (i == 0) {
      // The body was noted before this failure, so the retry does not add a second "one" to
      // bodies. The 202 below then answers the retry.
      rig.http.answer("PUT", 503);
      rig.step(*client, 10min);
      EXPECT_EQ(rig.http.sent.back().body, "one\n");
    }
    rig.http.answer("PUT", 202, kPending);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"one\n", "two\n", "three\n"}));
  rig.step(*client);
  EXPECT_TRUE(rig.outbox().empty());
  // Counts runs the server took, not requests: four PUTs went out for these three runs.
  EXPECT_EQ(client->sent(), 3u);
}

TEST(OnlineClient, TheServersPauseIsKeptAndRetriesWaitLongerEachTime) {
  Rig rig;
  auto client = rig.make();
  std::string error;
  client->queue("r\n", json::array(), error);
  rig.step(*client);
  rig.http.answer("PUT", 429, nullptr, {{"retry-after", "120"}});
  // Starts the pause at the present time, so 119s is still inside the 120 and the further 2s, 121
  // in all, is past it.
  rig.step(*client);
  rig.step(*client, 119s);
  EXPECT_EQ(rig.http.count("PUT"), 1u) << "sent again inside the server's pause";
  rig.step(*client, 2s);
  EXPECT_EQ(rig.http.count("PUT"), 2u);
  // No answer at all: the waits grow, with jitter, up to a cap.
  std::vector<std::size_t> triesByMinute;
  for (int minute = 0; minute < 30; ++minute) {
    for (int s = 0; s < 60; ++s) {
      // Does nothing while the client is waiting and no PUT is open, so the count rises only when
      // a wait has ended.
      rig.http.answer("PUT", 0);
      rig.step(*client, 1s);
    }
    // These are running totals; the tries within one minute are the difference between neighbours.
    triesByMinute.push_back(rig.http.count("PUT"));
  }
  EXPECT_GT(triesByMinute[1] - triesByMinute[0], triesByMinute[29] - triesByMinute[28]);
  // At least one try has to fall in the last six minutes, which waits growing without limit would
  // not give.
  EXPECT_GT(triesByMinute[29], triesByMinute[23]) << "the waits are capped";
}

TEST(OnlineClient, ANewPlayerIsRegisteredBeforeAnyRunAndItsSecretStaysInTheRecord) {
  Rig rig(false);
  auto client = rig.make();
  std::string error;
  client->queue("r\n", json::array(), error);
  rig.step(*client);
  // The run has to wait, because its address contains the player number that only registration
  // gives.
  EXPECT_EQ(rig.http.pending(), std::vector<std::string>{"POST /v1/players"});
  EXPECT_EQ(rig.http.sent[0].url, "http://game.test/v1/players");
  // A failed registration is tried again after a wait, like a run.
  rig.http.answer("POST /v1/players", 500);
  rig.step(*client, 10min);
  ASSERT_TRUE(rig.http.answer("POST /v1/players", 201,
                              {{"player", 9}, {"secret", kSecret}, {"name", nullptr}}));
  rig.step(*client);
  rig.step(*client);
  // Exact equality: the name in the server's answer is not written to the record.
  EXPECT_EQ(json::parse(*rig.dir.read("online.json")), (json{{"player", 9}, {"secret", kSecret}}));
  ASSERT_EQ(rig.http.pending().size(), 2u);  // the run and the player's name
  EXPECT_TRUE(rig.http.answer("PUT /v1/players/9/runs/", 202, kPending));
  EXPECT_EQ(client->player(), 9);
  for (const auto& r : rig.http.sent) EXPECT_EQ(r.url.find(kSecret), std::string::npos);
  rig.step(*client);
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    if (e.path().filename() != "online.json" && e.is_regular_file()) {
      EXPECT_EQ(rig.dir.read(e.path().filename().string())->find(kSecret), std::string::npos)
          << e.path();
    }
}

TEST(OnlineClient, AFileInTheOutboxThatIsNoRunIsKeptAsideAndHoldsNoneUp) {
  Rig rig;
  fs::create_directories(rig.dir.path() / "outbox");
  // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
  // before the client is made.
  std::ofstream(rig.dir.path() / "outbox" / "000000000001-torn.run") << "{\"run\": \"ab";
  auto client = rig.make();
  std::string error;
  client->queue("r\n", json::array(), error);
  rig.step(*client);
  rig.step(*client);
  EXPECT_EQ(rig.http.count("PUT"), 1u);
  EXPECT_EQ(rig.http.sent.back().body, "r\n");
  EXPECT_TRUE(fs::exists(rig.dir.path() / "outbox" / "000000000001-torn.run.bad"));
  // The one left is the good run, still waiting for its answer.
  EXPECT_EQ(rig.outbox().size(), 1u);
}

TEST(OnlineClient, AClientGoneBeforeTheAnswerLeavesTheRunToBeSentAgainUnderItsId) {
  Rig rig;
  std::string url;
  {
    auto client = rig.make();
    std::string error;
    client->queue("r\n", json::array(), error);
    rig.step(*client);
    url = rig.http.sent.back().url;
  }
  // These callbacks were made by the client that is now gone, so they must not be called.
  rig.http.open.clear();
  auto again = rig.make();
  rig.step(*again);
  // The id is part of the address, so an equal address means the server sees the same run again
  // and not a second one.
  EXPECT_EQ(rig.http.sent.back().url, url);
  EXPECT_EQ(again->runs()[0].status, "queued");
}

TEST(OnlineClient, OffNothingGoesOutTheRunsWaitAndTheChoiceIsKept) {
  Rig rig;
  {
    auto client = rig.make();
    client->setEnabled(false);
    std::string error;
    client->queue("r\n", json::array(), error);
    std::string why;
    // The callback gets either a board or an error text; "a board" in why would show that one
    // arrived while the client was off.
    client->board("vexil-leaderboard",
                  [&](const auto& b, const std::string& e) { why = b ? "a board" : e; });
    rig.step(*client, 10min);
    EXPECT_EQ(why, "Vexil Online is off.");
  }
  auto client = rig.make();
  rig.step(*client, 10min);
  EXPECT_FALSE(client->enabled());
  // Covers both clients: the second read the choice back and sent nothing either.
  EXPECT_TRUE(rig.http.sent.empty());
  EXPECT_EQ(rig.outbox().size(), 1u);
  client->setEnabled(true);
  rig.step(*client);
  EXPECT_EQ(rig.http.count("PUT"), 1u);
}

TEST(OnlineClient, ARecordThatDoesNotReadIsNeitherRegisteredOverNorUsed) {
  Rig rig(false);
  rig.dir.write("online.json", "{\"player\": 7, \"secr");
  auto client = rig.make();
  std::string error;
  client->queue("r\n", json::array(), error);
  rig.step(*client, 10min);
  // Registering again would replace the player's number and secret, so a damaged record stops all
  // requests and stays byte for byte as it was.
  EXPECT_TRUE(rig.http.sent.empty());
  EXPECT_EQ(*rig.dir.read("online.json"), "{\"player\": 7, \"secr");
  EXPECT_EQ(rig.services.console.size(), 1u);
}

TEST(OnlineClient, ASentRunIsCheckedUntilTheServerHasJudgedIt) {
  Rig rig;
  auto client = rig.make();
  std::string error;
  client->queue("r\n", json::array(), error);
  rig.step(*client);
  // The run's id is the last part of its address.
  const std::string run = rig.http.sent.back().url.substr(rig.http.sent.back().url.rfind('/') + 1);
  rig.http.answer("PUT", 202, kPending);
  rig.step(*client);
  rig.step(*client, 5s);
  ASSERT_TRUE(rig.http.answer("GET /v1/players/7/runs/" + run, 200,
                              {{"run", run}, {"status", "pending"}, {"scores", json::array()}}));
  rig.step(*client, 10s);
  ASSERT_TRUE(rig.http.answer("GET /v1/players/7/runs/" + run, 200,
                              {{"run", run},
                               {"status", "rejected"},
                               {"reason", "the claims differ"},
                               {"scores", json::array()}}));
  rig.step(*client);
  // Taken after the verdict is in, so any later check would raise the count.
  const std::size_t asked = rig.http.count("GET /v1/players/7/runs/");
  rig.step(*client, 1h);
  EXPECT_EQ(rig.http.count("GET /v1/players/7/runs/"), asked);
  // Known across launches.
  auto next = rig.make();
  // No step() has run on this client, so the verdict can only come from what the first one stored.
  ASSERT_EQ(next->runs().size(), 1u);
  EXPECT_EQ(next->runs()[0].status, "rejected");
  EXPECT_EQ(next->runs()[0].reason, "the claims differ");
}

TEST(OnlineClient, TheLastBoardIsKeptWithItsTimeAndTheServersNameCheckIsTheAnswer) {
  Rig rig;
  auto client = rig.make();
  std::optional<plat::WorldBoard> got;
  client->board("vexil-leaderboard", [&](const auto& b, const std::string&) { got = b; });
  rig.step(*client);
  EXPECT_EQ(rig.http.count("GET /v1/boards/vexil-leaderboard?top=10&player=7&around=2"), 1u);
  const json row = {{"rank", 3},   {"player", 7},  {"name", nullptr},
                    {"score", 40}, {"run", "abc"}, {"date", 1}};
  rig.http.answer("GET /v1/boards/", 200,
                  {{"leaderboard", "vexil-leaderboard"},
                   {"players", 12},
                   {"top", {row}},
                   {"player", row},
                   {"around", {row}}});
  rig.step(*client);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->mine->rank, 3);
  // Starts as true, so the test also fails if the callback is never called.
  bool ok = true;
  std::string message;
  // The leading space breaks the name rules, yet the name is still sent, and the server's own
  // message reaches the caller unchanged.
  client->setName(" Ada", [&](bool o, const std::string& m) { ok = o, message = m; });
  rig.step(*client);
  rig.http.answer("PUT /v1/players/7/name", 422,
                  {{"code", "bad_name"}, {"message", "a name does not start with a space"}});
  rig.step(*client);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "a name does not start with a space");

  rig.http.open.clear();
  auto next = rig.make();
  // Read without a step(), so the board comes from storage and not from a new request.
  const auto kept = next->lastBoard("vexil-leaderboard");
  ASSERT_TRUE(kept);
  // The time is that of the services' clock, not the rig's now, which drives the waits.
  EXPECT_EQ(kept->fetched, rig.services.now);
  EXPECT_EQ(kept->players, 12);
  ASSERT_EQ(kept->around.size(), 1u);
  EXPECT_EQ(kept->around[0].run, "abc");
}

}  // namespace
}  // namespace vexil::testing
