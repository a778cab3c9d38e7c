// The service end to end: real server processes on a real PostgreSQL, runs made by playing
// the game headless, and the forgeries a player might send.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "frame/storage/storage.h"
#include "platform/md5.h"

namespace vexil::server::testing {
namespace {

using vexil::Storage;

// The two halves of an account that requests are built from: the id goes into the path, the secret
// into the Authorization header. Requests take the secret as a separate argument, so a test can
// pair one player's id with another's token. An id of 0 means not registered yet, which the
// restart test's threads loop on.
struct Player {
  long long id = 0;
  std::string secret;
};

// A client of one server, as the window or the page would be.
class Client {
 public:
  // Response bodies stay as they came over the wire, so the replay download is compared with the
  // server's own bytes. A request that gets no answer yields an empty Result, so callers test it
  // before reading the status.
  explicit Client(int port) : http_("127.0.0.1", port) {
    http_.set_read_timeout(30, 0);
    http_.set_decompress(false);
  }
  httplib::Result get(const std::string& path, const std::string& secret = "") {
    return http_.Get(path.c_str(), auth(secret));
  }
  // Uses EXPECT because ASSERT returns void and cannot stand in a function with a result. A body
  // that is not JSON, or lacks a field, throws from parse or at(); the restart test's threads
  // catch that and register again.
  Player registerPlayer() {
    auto r = http_.Post("/v1/players", "", "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    const auto j = nlohmann::json::parse(r->body);
    return {j.at("player").get<long long>(), j.at("secret").get<std::string>()};
  }
  httplib::Result setName(const Player& p, const std::string& body, const std::string& secret) {
    return http_.Put(("/v1/players/" + std::to_string(p.id) + "/name").c_str(), auth(secret), body,
                     "application/json");
  }
  // Claims travel in a header so that the body is the replay alone. With packed false the bytes go
  // out raw and without Content-Encoding, which lets a test send a body that is large on the wire.
  httplib::Result put(const Player& p, const std::string& run, const std::string& replay,
                      const std::vector<Claim>& claims, const std::string& secret,
                      bool packed = true) {
    auto headers = auth(secret);
    headers.emplace("Vexil-Scores", claimsJson(claims).dump());
    if (packed) headers.emplace("Content-Encoding", "gzip");
    return http_.Put(runPath(p, run).c_str(), headers, packed ? gzip(replay) : replay,
                     "text/plain");
  }
  // Waits until the run is no longer pending; its last view.
  nlohmann::json settled(const Player& p, const std::string& run, double seconds = 60) {
    // The steady clock keeps the deadline right even if the system time is changed during the
    // wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    nlohmann::json j;
    while (std::chrono::steady_clock::now() < end) {
      auto r = get(runPath(p, run));
      // No answer, or a status other than 200, counts as not ready yet and is tried again, so a
      // server that is briefly unreachable does not end the wait.
      if (r && r->status == 200) {
        j = nlohmann::json::parse(r->body);
        if (j["status"] != "pending") return j;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // At the deadline the caller gets the last pending view, or a null value if no view was ever
    // read. Callers therefore compare the status themselves; the killed-server test relies on this
    // to see a run still pending after 0.1 seconds.
    return j;
  }
  static std::string runPath(const Player& p, const std::string& run) {
    return "/v1/players/" + std::to_string(p.id) + "/runs/" + run;
  }

 private:
  static httplib::Headers auth(const std::string& secret) {
    // An empty secret sends no Authorization header at all, rather than an empty bearer token; the
    // "no token" case depends on it.
    if (secret.empty()) return {};
    return {{"Authorization", "Bearer " + secret}};
  }
  httplib::Client http_;
};

// Two servers on one database, started once and shared by the tests of this suite. Because state
// carries over from test to test, each one registers its own players and must not assume an empty
// board.
class Service : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The rates are set high so that the many requests these tests send from one address are not
    // refused; the limits have a test and a server of their own.
    a_ = new ServerProcess(*cluster, {"--workers", "2", "--register-rate", "1000", "--address-rate",
                                      "1000", "--player-rate", "1000"});
    b_ = new ServerProcess(*cluster, {"--workers", "2", "--register-rate", "1000", "--address-rate",
                                      "1000", "--player-rate", "1000"});
  }
  static void TearDownTestSuite() {
    delete a_;
    delete b_;
  }
  static ServerProcess* a_;
  static ServerProcess* b_;
};
ServerProcess* Service::a_ = nullptr;
ServerProcess* Service::b_ = nullptr;

// Requests alternate between the two servers, so a step passes only if what one server took is
// visible through the other.
TEST_F(Service, AGameIsVerifiedRankedAndItsReplayDownloadsByteForByte) {
  const Runs& r = runs();
  // The claims and unlocks are used below without further checks: back() on an empty vector is
  // undefined, and an empty unlock list would make the achievement count prove nothing.
  ASSERT_FALSE(r.game.submits.empty()) << "the game run submits no score";
  ASSERT_FALSE(r.game.unlocks.empty()) << "the game run unlocks no achievement";
  Client a(a_->port()), b(b_->port());
  const Player p = a.registerPlayer();
  auto named = a.setName(p, R"({"name":"Ada 大"})", p.secret);
  ASSERT_TRUE(named && named->status == 200) << (named ? named->body : "");

  // The fresh run has to go first. The game run starts from the saves it leaves, and a run that
  // does not start where the last one ended stays unverified, as the forgery cases show.
  auto first = a.put(p, "run-1", r.fresh.replay, {}, p.secret);
  ASSERT_TRUE(first && first->status == 202) << (first ? first->body : "");
  // Sent again, to the other server: one run.
  auto again = b.put(p, "run-1", r.fresh.replay, {}, p.secret);
  // 202 means a new run was taken, 200 that this same run is already there, and 409 that the id is
  // in use with a different replay.
  ASSERT_TRUE(again && again->status == 200) << (again ? again->body : "");
  auto other = b.put(p, "run-1", r.game.replay, {}, p.secret);
  ASSERT_TRUE(other && other->status == 409) << (other ? other->body : "");
  auto second = b.put(p, "run-2", r.game.replay, r.game.submits, p.secret);
  ASSERT_TRUE(second && second->status == 202) << (second ? second->body : "");

  EXPECT_EQ(a.settled(p, "run-1")["status"], "verified");
  const auto j = a.settled(p, "run-2");
  ASSERT_EQ(j["status"], "verified") << j.dump();
  EXPECT_EQ(j["scores"][0]["verified"], true);

  const Claim& c = r.game.submits.back();
  auto board = b.get("/v1/boards/" + c.leaderboard + "?top=100&player=" + std::to_string(p.id));
  ASSERT_TRUE(board && board->status == 200);
  const auto bj = nlohmann::json::parse(board->body);
  ASSERT_FALSE(bj["player"].is_null()) << bj.dump();
  EXPECT_EQ(bj["player"]["score"], c.score);
  EXPECT_EQ(bj["player"]["name"], "Ada 大");
  EXPECT_EQ(bj["player"]["run"], "run-2");
  const long long rank = bj["player"]["rank"];
  // Ranks count from 1 and the list from 0, so rank 3 is top[2]. The check keeps the index inside
  // the 100 entries asked for, since players of other tests may share the board.
  ASSERT_LE(rank, 100);
  EXPECT_EQ(bj["top"][rank - 1]["player"], p.id);
  EXPECT_GE(bj["players"].get<long long>(), rank);

  // Anyone can watch it.
  auto replay = a.get(Client::runPath(p, "run-2") + "/replay");
  ASSERT_TRUE(replay && replay->status == 200);
  EXPECT_EQ(replay->body, r.game.replay);

  auto achievements = a.get("/v1/players/" + std::to_string(p.id) + "/achievements");
  ASSERT_TRUE(achievements && achievements->status == 200);
  EXPECT_EQ(nlohmann::json::parse(achievements->body)["achievements"].size(),
            r.game.unlocks.size());
}

// Changes the first match only. A missing text fails the test, because otherwise a forgery case
// would quietly upload an unedited file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The replay with its first tap (Start Game) 100 units higher: the same lines, one place moved.
std::string firstTapMoved(std::string text) {
  const auto began = text.find("\ntouch began ");
  EXPECT_NE(began, std::string::npos);
  if (began == std::string::npos) return text;
  // The searched text is 13 characters long with its newline, so this is the first character of x,
  // and from - 1 is the space that the pattern below begins with.
  const auto from = began + 13, end = text.find('\n', from);
  std::istringstream words(text.substr(from, end - from));
  // The coordinates are kept as the text they were written in, so the search matches exactly; only
  // the new y goes through a number. A y of 640 becomes 540.000000, and smaller is higher on the
  // screen.
  std::string x, y;
  words >> x >> y;
  const std::string place = " " + x + " " + y + "",
                    moved = " " + x + " " + std::to_string(std::stod(y) - 100);
  // The finger's first place, and where it lifts when it did not move.
  for (int n = 0, at = int(from - 1); n < 2; ++n) {
    const auto hit = text.find(place, std::size_t(at));
    if (hit == std::string::npos) break;
    text.replace(hit, place.size(), moved);
    // The search goes on behind the replaced text, so the second round finds the next use of the
    // old place and not the one just written.
    at = int(hit + moved.size());
  }
  return text;
}

// The fixed seed gives the same bytes on every run. Random bytes hardly compress, so they keep
// about their size even when put() packs them.
std::string randomBytes(std::size_t n) {
  std::mt19937_64 rng(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Each forgery is uploaded by a new player after an honest first run. It must fail at the expected
// stage, for the expected reason, and leave the player off the board.
TEST_F(Service, ForgeriesAreRefusedWithAReasonAndNeverRanked) {
  const Runs& r = runs();
  Client a(a_->port());
  std::vector<Claim> raised = r.game.submits;
  raised.back().score += 1;
  // A progress record edited before the game, an upgrade tier raised, with its digest made
  // again as a forger would: the game itself takes it as genuine.
  Files edited = r.fresh.endFiles;
  // The digest record is made from the progress file's MD5 and this value, so the value is read
  // before the record is overwritten. The passes must keep their order: read it, edit the
  // progress, then digest the edited bytes.
  std::string hasha;
  for (auto& [name, bytes] : edited)
    if (name == "cbadsdata.hl3") hasha = nlohmann::json::parse(bytes).at("hasha");
  for (auto& [name, bytes] : edited) {
    if (name == "chkftl2.hl1") bytes = replaced(bytes, "\"ob3tier\":1", "\"ob3tier\":5");
  }
  for (auto& [name, bytes] : edited) {
    if (name != "cbadsdata.hl3") continue;
    for (const auto& [n, progress] : edited)
      if (n == "chkftl2.hl1") bytes = Storage::digestRecordText(plat::md5Hex(progress), hasha);
  }
  // The game is really played from the edited saves with the same seed and input, so the replay
  // agrees with itself. Only its start differs from where the player's last run ended, hence
  // "unverified" and not "rejected".
  const MadeRun fromEdited = makeRun(edited, r.gameSeed, kGameInput);
  std::string cut = r.game.replay.substr(0, r.game.replay.find("# state "));

  struct Case {
    const char* what;
    std::string replay;
    std::vector<Claim> claims;
    int status;         // the answer to the upload
    // Null when the upload itself is refused. The reason is then looked for in the upload's error
    // message, otherwise in the checked run's reason.
    const char* after;  // the run's status once checked, when it was taken
    const char* reason;
  };
  // Faults visible in the text alone get 422 at once; those that need the run played or compared
  // with the one before get 202 and fail later. The last case drops everything from the last
  // "state" line on and ends with a cut marker, so it is complete in form but says it was stopped
  // early.
  const Case cases[] = {
      {"a claimed score raised by one", r.game.replay, raised, 202, "rejected", "claims"},
      {"one touch moved", firstTapMoved(r.game.replay), r.game.submits, 202, "rejected",
       "another state"},
      {"edited starting saves", fromEdited.replay, fromEdited.submits, 202, "unverified",
       "does not start where"},
      {"a chain with a run left out",
       r.after.replay,
       {},
       202,
       "unverified",
       "does not start where"},
      {"another version's replay",
       replaced(r.game.replay, "# version " VEXIL_VERSION, "# version 0.0.1"), r.game.submits, 422,
       nullptr, "recorded by Vexil 0.0.1"},
      {"a cut-short one", cut, r.game.submits, 422, nullptr, "cut short"},
      {"a recording cut at its limit",
       cut.substr(0, cut.rfind("state\n")) +
           "# cut 9000 the replay reached its limit of 4 MiB\n# end\n",
       r.game.submits, 422, nullptr, "was cut at step 9000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Player p = a.registerPlayer();
    ASSERT_EQ(a.put(p, "first", r.fresh.replay, {}, p.secret)->status, 202);
    // The honest run must be verified before the forgery goes up, so that there is a settled end
    // for the forgery's start to be compared with.
    ASSERT_EQ(a.settled(p, "first")["status"], "verified");
    auto up = a.put(p, "forged", c.replay, c.claims, p.secret);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, c.status) << up->body;
    const auto j = nlohmann::json::parse(up->body);
    if (c.after) {
      const auto done = a.settled(p, "forged");
      EXPECT_EQ(done["status"], c.after) << done.dump();
      EXPECT_NE(done["reason"].get<std::string>().find(c.reason), std::string::npos) << done.dump();
    } else {
      EXPECT_EQ(j["code"], "bad_replay");
      EXPECT_NE(j["message"].get<std::string>().find(c.reason), std::string::npos) << j.dump();
    }
    // With top=0 only the player's own entry matters, and null means not ranked. This is checked
    // for uploads refused at once as well as for runs taken and then failed.
    auto board = a.get("/v1/boards/" + r.game.submits.back().leaderboard +
                       "?top=0&player=" + std::to_string(p.id));
    ASSERT_TRUE(board && board->status == 200);
    EXPECT_TRUE(nlohmann::json::parse(board->body)["player"].is_null()) << board->body;
  }

  const Player p = a.registerPlayer();
  // 10 MiB of garbage, and a gzip bomb: 64 MiB of one letter in about 64 KiB.
  // The server answers before the body is in and closes; a client may see only the close.
  auto garbage = a.put(p, "garbage", randomBytes(10 << 20), {}, p.secret, false);
  if (garbage) {
    EXPECT_EQ(garbage->status, 413);
    EXPECT_EQ(nlohmann::json::parse(garbage->body)["code"], "too_large");
  }
  // Whatever the client saw of the refusal, no run may have been kept.
  EXPECT_EQ(a.get(Client::runPath(p, "garbage"))->status, 404);
  // put() packs this to a small body, so a 413 here shows that the size limit holds for the
  // unpacked bytes too.
  auto bomb = a.put(p, "bomb", std::string(64 << 20, 'a'), {}, p.secret);
  ASSERT_TRUE(bomb);
  EXPECT_EQ(bomb->status, 413) << bomb->body;
  EXPECT_EQ(nlohmann::json::parse(bomb->body)["code"], "too_large");
  // Valid gzip around 200000 bytes of noise: small enough to pass the size limit, so it is refused
  // for its content, with 422 and not 413.
  auto packedGarbage = a.put(p, "packed-garbage", randomBytes(200000), {}, p.secret);
  ASSERT_TRUE(packedGarbage);
  EXPECT_EQ(packedGarbage->status, 422) << packedGarbage->body;
}

// A valid token of the wrong player gets 403, while a missing or unknown one gets 401. Both ways
// to write, a run and a name, must refuse alike.
TEST_F(Service, OnlyTheOwnerChangesARunOrAName) {
  const Runs& r = runs();
  Client a(a_->port());
  const Player owner = a.registerPlayer(), other = a.registerPlayer();
  const std::string wrongButWellFormed(64, 'a');
  struct Case {
    const char* what;
    std::string secret;
    int status;
  };
  for (const Case& c :
       {Case{"another player's token", other.secret, 403}, Case{"no token", "", 401},
        Case{"a token that is no one's", wrongButWellFormed, 401}}) {
    SCOPED_TRACE(c.what);
    auto run = a.put(owner, "mine", r.fresh.replay, {}, c.secret);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, c.status) << run->body;
    const auto j = nlohmann::json::parse(run->body);
    EXPECT_TRUE(j.contains("code") && j.contains("message")) << run->body;
    auto name = a.setName(owner, R"({"name":"Mallory"})", c.secret);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->status, c.status) << name->body;
  }
  // The owner never sets a name or uploads here, so a null name and a 404 show that the refused
  // requests left nothing behind.
  auto view = a.get("/v1/players/" + std::to_string(owner.id));
  EXPECT_TRUE(nlohmann::json::parse(view->body)["name"].is_null()) << view->body;
  EXPECT_EQ(a.get(Client::runPath(owner, "mine"))->status, 404);
}

// 400 is for a body that is not valid JSON with a string name, such as broken UTF-8, a lone
// surrogate or a number. 422 is for a proper string that is not an allowed name.
TEST_F(Service, NamesAreTextOfOneToTwentyPrintableCharacters) {
  Client a(a_->port());
  const Player p = a.registerPlayer();
  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* stored;  // the name read back, when taken
  };
  const Case cases[] = {
      {"SQL metacharacters, kept as text", R"({"name":"'; DROP TABLE runs--"})", 200,
       "'; DROP TABLE runs--"},
      {"a quote and a backslash", R"({"name":"O'Brien \\ \"x\""})", 200, "O'Brien \\ \"x\""},
      {"invalid UTF-8",
       std::string("{\"name\":\"a\xff\xfe"
                   "b\"}"),
       400, nullptr},
      {"an overlong encoding", std::string("{\"name\":\"\xc0\xaf\"}"), 400, nullptr},
      {"a NUL character", R"({"name":"a\u0000b"})", 422, nullptr},
      {"a lone surrogate", R"({"name":"a\ud800b"})", 400, nullptr},
      {"a control character", R"({"name":"a\u001bb"})", 422, nullptr},
      {"a soft hyphen, a format character", R"({"name":"a\u00adb"})", 422, nullptr},
      {"a word joiner, another", R"({"name":"a\u2060b"})", 422, nullptr},
      {"empty", R"({"name":""})", 422, nullptr},
      {"21 characters", R"({"name":"abcdefghijklmnopqrstu"})", 422, nullptr},
      {"20 characters of Chinese", R"({"name":"一二三四五六七八九十一二三四五六七八九十"})", 200,
       "一二三四五六七八九十一二三四五六七八九十"},
      {"not a string", R"({"name":42})", 400, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = a.setName(p, c.body, p.secret);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    auto j = nlohmann::json::parse(r->body);
    if (c.stored) {
      // Compared with the parsed answer, so the name must come back character for character, with
      // no quoting added or lost.
      EXPECT_EQ(j["name"], c.stored);
    } else {
      EXPECT_TRUE(j.contains("code") && j.contains("message"));
    }
  }
  // The store is whole after all of it.
  auto board = a.get("/v1/boards/any?top=5");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->status, 200) << board->body;
}

// The page calls from the origin it is served from: the browser asks first.
TEST_F(Service, ThePageMayCallFromItsOwnOrigin) {
  httplib::Client c("127.0.0.1", a_->port());
  // A PUT with these headers is not a simple request, so a browser sends this OPTIONS first,
  // without the token. It must therefore succeed with no authorization.
  auto pre = c.Options("/v1/players/1/runs/x",
                       {{"Origin", "http://127.0.0.1:8080"},
                        {"Access-Control-Request-Method", "PUT"},
                        {"Access-Control-Request-Headers", "authorization,vexil-scores"}});
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "*");
  // If the header were not listed here, the browser would never send the upload that carries the
  // claims.
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Vexil-Scores"),
            std::string::npos);
  // Permission in the preflight is not enough: the answer itself needs the header too, or the page
  // cannot read it.
  auto board = c.Get("/v1/boards/any", {{"Origin", "http://127.0.0.1:8080"}});
  ASSERT_TRUE(board);
  EXPECT_EQ(board->get_header_value("Access-Control-Allow-Origin"), "*");
}

// Runs a server of its own because the shared ones have their rates raised. No runs are uploaded,
// so it needs no workers.
TEST(ServiceLimits, RequestsOverARateAreRefusedAndTheSecretIsNeverLogged) {
  ServerProcess s(*cluster, {"--workers", "0", "--address-rate", "2", "--register-rate", "1"});
  Client c(s.port());
  const Player p = c.registerPlayer();
  int refused = 0;
  // Forty requests in quick succession go far over a rate of 2. How many are refused depends on
  // timing, so the test asks only for at least one.
  for (int i = 0; i < 40; ++i) {
    auto r = c.get("/v1/players/" + std::to_string(p.id));
    ASSERT_TRUE(r);
    if (r->status == 429) {
      ++refused;
      EXPECT_EQ(nlohmann::json::parse(r->body)["code"], "rate_limited");
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(s.log().find(p.secret), std::string::npos);
}

// A worker holds a run under a lease. When its server dies, the run stays pending until the lease
// runs out and another server can take it, so both servers get a short one.
TEST(ServiceFaults, ARunTakenByAKilledServerIsFinishedByAnother) {
  const Runs& r = runs();
  auto first = std::make_unique<ServerProcess>(
      *cluster, std::vector<std::string>{"--workers", "1", "--lease", "2"});
  Client c(first->port());
  const Player p = c.registerPlayer();
  ASSERT_EQ(c.put(p, "first", r.fresh.replay, {}, p.secret)->status, 202);
  ASSERT_EQ(c.settled(p, "first")["status"], "verified");
  ASSERT_EQ(c.put(p, "long", r.longGame.replay, r.longGame.submits, p.secret)->status, 202);
  // The first run has already logged this line, so the wait has to be for its second appearance,
  // the long run's. Killing earlier could hit a run that no worker had taken.
  ASSERT_TRUE(first->waitFor("verifying run", 20, 2)) << first->log();
  first->kill9();
  ServerProcess second(*cluster, {"--workers", "1", "--lease", "2"});
  Client d(second.port());
  // Its lease has not run out yet.
  ASSERT_EQ(d.settled(p, "long", 0.1)["status"], "pending")
      << "the run was done before the kill: " << first->log();
  // The wait covers the rest of the lease and a whole new check of the long replay, hence more
  // than the usual 60 seconds.
  const auto j = d.settled(p, "long", 90);
  EXPECT_EQ(j["status"], "verified") << j.dump() << second.log();
}

// Six threads upload through both servers while the database restarts under them. Uploads may fail
// meanwhile, but a run answered with 200 or 202 must still be there afterwards.
TEST(ServiceFaults, EveryAcknowledgedRunOutlivesARestartOfTheDatabase) {
  const Runs& r = runs();
  ServerProcess a(*cluster, {"--workers", "1", "--address-rate", "10000", "--register-rate",
                             "10000", "--player-rate", "10000"});
  ServerProcess b(*cluster, {"--workers", "1", "--address-rate", "10000", "--register-rate",
                             "10000", "--player-rate", "10000"});
  // Guards the acknowledged list, which the threads append to; the counter and the stop flag are
  // atomic and need no lock.
  std::mutex m;
  std::vector<std::pair<Player, std::string>> acknowledged;
  std::atomic<int> refused{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop changes it while the threads run. Odd threads use
    // server a, even ones server b.
    load.emplace_back([&, t] {
      Client c(t % 2 ? a.port() : b.port());
      Player p;
      // Registration may fall into the restart, so it is retried until there is an id or the test
      // stops.
      while (!p.id && !stop) {
        try {
          p = c.registerPlayer();
        } catch (const std::exception&) {
        }
      }
      for (int n = 0; !stop; ++n) {
        const std::string id = "r" + std::to_string(n);
        auto up = c.put(p, id, r.fresh.replay, {}, p.secret);
        // Recorded only after the server's answer, so the list holds nothing but promises made. An
        // upload with no answer counts as refused, even if it was stored.
        if (up && (up->status == 202 || up->status == 200)) {
          std::lock_guard lock(m);
          acknowledged.emplace_back(p, id);
        } else {
          ++refused;
        }
        c.get("/v1/boards/any?top=10");
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  cluster->restart();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  stop = true;
  // After the joins no thread touches the list, so it is read below without the lock.
  for (auto& t : load) t.join();
  // Without enough acknowledged runs the loop below would pass while proving little.
  ASSERT_GT(acknowledged.size(), 10u);
  Client c(a.port());
  // The servers are back on the database by themselves.
  auto fresh = c.registerPlayer();
  EXPECT_GT(fresh.id, 0);
  // All runs are read through server a, including those b took. Only their presence is checked,
  // since many may still be waiting for a worker.
  for (const auto& [p, id] : acknowledged) {
    auto got = c.get(Client::runPath(p, id));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200) << "acknowledged run " << p.id << "/" << id << " is gone";
  }
  std::cout << acknowledged.size() << " runs acknowledged, " << refused
            << " refused while the database restarted\n";
}

}  // namespace
}  // namespace vexil::server::testing
