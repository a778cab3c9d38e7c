/*
 * Carries finished runs from disk to the server and the server's answers back to the game. A run
 * given to queue becomes an outbox file; poll registers a player if there is none, sends the
 * oldest outbox run and asks after sent runs that have no verdict yet. Requests end in callbacks
 * that change the shared state: the credentials, the outbox, the sent runs, the boards and the
 * backoff. Files are saved through writer_, held between attach and detach, and atomic flags tell
 * poll when a run or the record has reached the disk. OnlineGameService ties attach and detach to
 * a game and collects its score claims.
 */
#include "platform/onlineclient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/gameservice.h"
#include "platform/hex.h"
#include "platform/worldboard.h"

namespace plat {

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kRunSuffix = ".run";
// Far more than a run the game cuts; a bigger file in the outbox is not one of ours.
constexpr std::size_t kMaxRunFile = 32 << 20;
constexpr std::size_t kMaxRecord = 4096;
constexpr std::size_t kMaxState = 4 << 20;
// A run's first line: its id and claims.
constexpr std::size_t kMaxHead = 256 << 10;
// The sent runs whose status is kept, for the player's list.
constexpr std::size_t kRunsKept = 50;
// A failed send waits up to 1 s, then 2 s, 4 s and so on to at most 5 minutes; delay draws the
// exact time.
constexpr milliseconds kFirstRetry{1000}, kLongestRetry{300000};
// A sent run without a verdict is asked after at 2 s, then the wait doubles: 4, 8, 16, 32, 64 and
// from there on 120 s.
constexpr milliseconds kFirstCheck{2000}, kLongestCheck{120000};
// Caps what a Retry-After may ask for: 100000 seconds become 86400.
constexpr std::chrono::seconds kLongestPause{24 * 3600};

const char* const kUnreachable = "The server could not be reached.";
const char* const kOff = "Vexil Online is off.";
const char* const kUnregistered = "Not on Vexil Online yet.";

// 128 random bits as hexadecimal digits: a run's id, unique without asking the server.
std::string newRunId() {
  std::random_device r;
  std::string bits;
  for (int i = 0; i < 4; ++i) {
    const unsigned v = r();
    for (int b = 0; b < 4; ++b) bits.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
  }
  return toHex(bits);
}

// Ids go into URL paths unescaped, so a slash, a percent sign or a question mark must fail here.
// Runs pass at most 64 characters and no dots, leaderboards 100 with dots. The loop variable is
// unsigned because isalnum is undefined for negative values.
bool idOf(const std::string& s, std::size_t most, bool dots) {
  if (s.empty() || s.size() > most) return false;
  for (const unsigned char c : s)
    if (!std::isalnum(c) && c != '-' && c != '_' && !(dots && c == '.')) return false;
  return true;
}

// A file of the data folder read beside the writer, never through a Files of the folder,
// whose making would drop the writer's temporaries. None when missing; `unreadable` when
// it is there but is not a small regular file.
std::optional<std::string> readBeside(const std::filesystem::path& file, std::size_t limit,
                                      bool& unreadable) {
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(file, ec);
  unreadable = false;
  if (!std::filesystem::exists(st)) return std::nullopt;
  // Set before the checks and cleared only after the read, so that each early return from here on
  // reports the file as there but unreadable.
  unreadable = true;
  // symlink_status does not follow links, so a link is not a regular file here. On an error
  // file_size gives the largest value, which counts as too big.
  if (!std::filesystem::is_regular_file(st) || std::filesystem::file_size(file, ec) > limit)
    return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // This tests the opening of the file. An empty file comes back as empty text: the failure that
  // inserting nothing sets falls on `text`, not on `in`.
  if (!in) return std::nullopt;
  unreadable = false;
  return text.str();
}

// Gives "" for a missing key, another type or a value that is no object, including the discarded
// one a failed parse returns. Callers can therefore pass a parse result straight in and test for
// empty.
std::string text(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}
// The same for integers, with 0 for none; a number written as 3.0 is not an integer and gives 0
// too. Ids are tested with > 0 for that reason.
long long whole(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_number_integer() ? j[key].get<long long>()
                                                                        : 0;
}

std::optional<BoardRow> rowOf(const json& j) {
  if (!j.is_object()) return std::nullopt;
  return BoardRow{.rank = whole(j, "rank"),
                  .player = whole(j, "player"),
                  .name = text(j, "name"),
                  .score = whole(j, "score"),
                  .run = text(j, "run"),
                  .date = whole(j, "date")};
}
json rowJson(const BoardRow& r) {
  return {{"rank", r.rank},   {"player", r.player}, {"name", r.name},
          {"score", r.score}, {"run", r.run},       {"date", r.date}};
}

// A board as the server sends it, or as the client keeps it (with `fetched`).
std::optional<WorldBoard> boardOf(const json& j) {
  // `top` is the one field a board must have; without it the answer is no board. Other fields fall
  // back to empty or 0, and rows that are not objects are skipped.
  if (!j.is_object() || !j.contains("top") || !j["top"].is_array()) return std::nullopt;
  WorldBoard b;
  b.leaderboard = text(j, "leaderboard");
  b.players = whole(j, "players");
  b.fetched = whole(j, "fetched");
  for (const auto& r : j["top"])
    if (auto row = rowOf(r)) b.top.push_back(*row);
  // boardJson writes null when there is no own row, and rowOf turns null back into none, so the
  // two round-trip.
  if (j.contains("player")) b.mine = rowOf(j["player"]);
  if (j.contains("around") && j["around"].is_array())
    for (const auto& r : j["around"])
      if (auto row = rowOf(r)) b.around.push_back(*row);
  return b;
}
json boardJson(const WorldBoard& b) {
  json j = {{"leaderboard", b.leaderboard}, {"players", b.players}, {"fetched", b.fetched},
            {"top", json::array()},         {"player", nullptr},    {"around", json::array()}};
  for (const auto& r : b.top) j["top"].push_back(rowJson(r));
  if (b.mine) j["player"] = rowJson(*b.mine);
  for (const auto& r : b.around) j["around"].push_back(rowJson(r));
  return j;
}

// Reads both the server's scores and the claims of a run. Claims carry no `verified`, so they come
// out as false, as does a `verified` that is not a boolean.
std::vector<OnlineRun::Score> scoresOf(const json& j) {
  std::vector<OnlineRun::Score> out;
  if (!j.is_array()) return out;
  for (const auto& s : j)
    if (s.is_object())
      out.push_back({text(s, "leaderboard"), whole(s, "score"),
                     s.contains("verified") && s["verified"].is_boolean() && s["verified"]});
  return out;
}

// A run's view as the server sends it, or as the client keeps it.
OnlineRun runOf(const json& j) {
  OnlineRun r;
  r.run = text(j, "run");
  r.status = text(j, "status");
  r.reason = text(j, "reason");
  if (j.is_object() && j.contains("scores")) r.scores = scoresOf(j["scores"]);
  return r;
}
json runJson(const OnlineRun& r) {
  json j = {{"run", r.run}, {"status", r.status}, {"reason", r.reason}, {"scores", json::array()}};
  for (const auto& s : r.scores)
    j["scores"].push_back(
        {{"leaderboard", s.leaderboard}, {"score", s.score}, {"verified", s.verified}});
  return j;
}

// The verdicts that end checkRun's asking. Pending, an empty status or a word not listed here is
// asked about again.
bool settled(const std::string& status) {
  return status == "verified" || status == "unverified" || status == "rejected";
}

// The first line of a run in the outbox: its id and claims; none when it is not one of ours.
std::optional<json> headOf(const std::string& line) {
  // With exceptions off, a line that does not parse gives a discarded value, which is no object
  // and so fails the first test. The id is checked because sendRun puts it into a URL.
  const json head = json::parse(line, nullptr, false);
  if (!head.is_object() || !head.contains("run") || !head["run"].is_string() ||
      !idOf(head["run"], 64, false) || !head.contains("scores") || !head["scores"].is_array())
    return std::nullopt;
  return head;
}

}  // namespace

std::filesystem::path outboxFolder(const std::filesystem::path& documents) {
  return documents / "outbox";
}

// Borrows the Http, which must outlive the client.
OnlineClient::OnlineClient(Config config, Http& http) : http_(http), config_(std::move(config)) {
  start();
}

// http_ refers to what ownHttp_ holds, so ownHttp_ must stay declared before http_ in the class:
// members are initialised in the order of their declaration.
OnlineClient::OnlineClient(Config config, std::unique_ptr<Http> http)
    : ownHttp_(std::move(http)), http_(*ownHttp_), config_(std::move(config)) {
  start();
}

OnlineClient::~OnlineClient() {
  // First of all, so that a callback run by cancelAll, or later by a borrowed Http, finds the
  // client gone and does not touch it.
  alive_.reset();
  if (ownHttp_) ownHttp_->cancelAll();
}

void OnlineClient::start() {
  // The request paths begin with a slash, so those at the end of the base are dropped.
  url_ = config_.url;
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
  if (!config_.now) config_.now = [] { return Clock::now(); };
  std::uint64_t seed = config_.seed;
  // A seed of 0 means none given, and one is drawn; another value makes the retry jitter
  // repeatable.
  if (!seed) {
    std::random_device r;
    seed = (static_cast<std::uint64_t>(r()) << 32) ^ r();
  }
  random_.seed(seed);
  // The error is dropped on purpose: without the folder the client still starts, and the listing
  // in load just finds no runs.
  std::error_code ec;
  std::filesystem::create_directories(outboxFolder(config_.documents), ec);
  // Made before the platform's writer: making one drops the folder's temporaries.
  outboxFiles_ = std::make_shared<Files>(outboxFolder(config_.documents));
  load();
}

// Restores the credentials, then the kept state, then the outbox. Nothing is written here, as
// there is no writer before attach; what needs keeping aside is only noted.
void OnlineClient::load() {
  bool unreadable = false;
  const auto record = readBeside(config_.documents / kOnlineRecord, kMaxRecord, unreadable);
  if (record) {
    const json j = json::parse(*record, nullptr, false);
    if (j.is_object() && whole(j, "player") > 0 && !text(j, "secret").empty())
      me_ = Credentials{whole(j, "player"), text(j, "secret")};
    else
      unreadable = true;
  }
  // Keeps a damaged record apart from a missing one: poll registers a new player only when it is
  // missing, so an existing player is not replaced because of a bad read.
  recordUnreadable_ = unreadable;
  // True from the start when the credentials came from the disk; registerPlayer puts a new flag
  // here for a record still to be written.
  recordOnDisk_ = std::make_shared<std::atomic<bool>>(me_.has_value());

  const auto state = readBeside(config_.documents / kOnlineState, kMaxState, unreadable);
  const json s = state ? json::parse(*state, nullptr, false) : json();
  // A missing file gives a null `s` and needs no keeping. One that is there but does not parse to
  // an object does.
  stateAside_ = unreadable || (state && !s.is_object());
  if (s.is_object()) {
    if (s.contains("enabled") && s["enabled"].is_boolean()) enabled_ = s["enabled"];
    name_ = text(s, "name");
    if (s.contains("boards") && s["boards"].is_object())
      for (const auto& [lb, b] : s["boards"].items())
        if (auto board = boardOf(b)) boards_[lb] = *board;
    if (s.contains("runs") && s["runs"].is_array())
      for (const auto& r : s["runs"]) {
        OnlineRun view = runOf(r);
        // The check times are not part of the saved state, so a run without a verdict begins again
        // at the shortest wait.
        if (!view.run.empty()) sentRuns_.push_back({.view = std::move(view), .wait = kFirstCheck});
      }
  }

  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(outboxFiles_->dir(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.ends_with(kRunSuffix) && e.is_regular_file(ec))
      names.push_back(name);
  }
  // Names begin with a sequence number padded to twelve digits, so sorting them as text gives the
  // order in which the runs were queued.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    // strtoull stops at the dash: a name that begins 000000000041- gives 41, and the next run gets
    // 42. New runs thus sort behind those left from before.
    nextSeq_ = std::max(nextSeq_, std::strtoull(name.c_str(), nullptr, 10) + 1);
    // The replay text stays on disk; just the first line is read here. Without a valid head, `run`
    // stays empty and runs() leaves the entry out of the player's list.
    Entry entry{.file = name};
    std::ifstream in(outboxFiles_->dir() / name, std::ios::binary);
    std::string line;
    std::getline(in, line);
    // One that does not read is set aside when its turn comes; it holds none of the others up.
    if (const auto head = line.size() < kMaxHead ? headOf(line) : std::nullopt) {
      entry.run = (*head)["run"];
      entry.scores = (*head)["scores"];
    }
    entry.onDisk = std::make_shared<std::atomic<bool>>(true);
    outbox_.push_back(std::move(entry));
  }
}

// Keeps a pointer to the context's writer, which must therefore live until detach.
void OnlineClient::attach(const ServiceContext& context) {
  writer_ = &context.files;
  console_ = context.console;
  unixSeconds_ = context.unixSeconds;
  if (stateAside_) {
    stateAside_ = false;
    writer_->save(std::string(kOnlineState) + ".aside", {.put = [](Files& f) {
                    // Once only: a file that has gone meanwhile needs no keeping.
                    f.keepAside(kOnlineState);
                    return true;
                  }});
    if (console_) console_(std::string("online: ") + kOnlineState + " cannot be read; kept aside");
  }
  if (recordUnreadable_ && console_)
    console_(std::string("online: ") + kOnlineRecord +
             " cannot be read; runs wait in the outbox and none is sent");
}

// Without a writer queue refuses runs, keepState does nothing, and answered leaves a taken run in
// the outbox, where its file lets it be sent again.
void OnlineClient::detach() {
  writer_ = nullptr;
  console_ = {};
  unixSeconds_ = {};
}

// Claims pile up over a run, in the form the server is sent, until takeClaims hands them over.
void OnlineClient::claim(const std::string& leaderboard, long long score) {
  claims_.push_back({{"leaderboard", leaderboard}, {"score", score}});
}

json OnlineClient::takeClaims() {
  json out = std::move(claims_);
  // A moved-from json is null; the fresh array makes a run without claims give [] and not null.
  claims_ = json::array();
  return out;
}

// Writes the run as one file: a line of JSON with id and claims, then the replay as given. Returns
// false with `error` set when there is no writer or the writer does not accept the save; true does
// not yet mean that the file is written, which onDisk tells.
bool OnlineClient::queue(const std::string& replay, const json& scores, std::string& error) {
  if (!writer_) {
    error = "online: the run came after the game had ended";
    return false;
  }
  char seq[24];
  std::snprintf(seq, sizeof seq, "%012llu", nextSeq_++);
  Entry entry{.file = std::string(seq) + "-" + newRunId() + kRunSuffix};
  // Twelve digits and a dash come before the id, ".run" after it: of a name of 49 characters, 49 -
  // 13 - 4 = 32 are the id.
  entry.run = entry.file.substr(13, entry.file.size() - 13 - 4);
  entry.scores = scores.is_array() ? scores : json::array();
  const json head = {{"run", entry.run}, {"scores", entry.scores}};
  // dump() without indent puts no newline in the line, escaping those inside strings, so the first
  // newline ends the head and sendRun can cut there whatever the replay holds.
  entry.text = std::make_shared<const std::string>(head.dump() + "\n" + replay);
  entry.onDisk = std::make_shared<std::atomic<bool>>(false);
  // The job holds shared copies of the folder, the text and the flag, not the client, so it can
  // still run after the client has gone. The flag is set after the write has succeeded.
  const bool ok = writer_->save("outbox/" + entry.file,
                                {.put = [files = outboxFiles_, file = entry.file, text = entry.text,
                                         onDisk = entry.onDisk](Files&) {
                                  if (!files->write(file, *text)) return false;
                                  onDisk->store(true);
                                  return true;
                                }});
  lastQueued_ = entry.onDisk;
  outbox_.push_back(std::move(entry));
  if (!ok)
    error =
        "online: cannot keep the run in " + (outboxFiles_->dir() / outbox_.back().file).string();
  return ok;
}

// Sends `r`, whose url is a path, to the configured server. Callers capture `this` in `done`; that
// holds up because both callbacks are wrapped to do nothing once alive_ has been reset.
void OnlineClient::request(HttpRequest r, std::function<void(const HttpResponse&)> done,
                           Http::Progress progress) {
  r.url = url_ + r.url;
  const std::weak_ptr<int> alive = alive_;
  Http::Progress told;
  if (progress)
    told = [alive, progress = std::move(progress)](std::size_t got, std::size_t total) {
      if (alive.lock()) progress(got, total);
    };
  http_.send(
      std::move(r),
      [alive, done = std::move(done)](const HttpResponse& a) {
        if (alive.lock()) done(a);
      },
      std::move(told));
}

// Callers check me_ first; without it the header would carry an empty key.
std::string OnlineClient::auth() const {
  return "Bearer " + (me_ ? me_->secret : "");
}

// Words for the player, best first: status 0 means no answer came, then the `message` of the body,
// and failing that the bare status.
std::string OnlineClient::says(const HttpResponse& a) const {
  if (a.status == 0) return kUnreachable;
  const std::string message = text(json::parse(a.body, nullptr, false), "message");
  if (!message.empty()) return message;
  return "The server answered " + std::to_string(a.status) + ".";
}

// The wait after so many failures in a row. The third gives 1000 doubled twice, 4000 ms, of which
// 2000 are fixed and up to 2000 drawn; from the tenth on the cap of 300000 applies, so between 150
// and 300 s.
milliseconds OnlineClient::delay(int failures) {
  milliseconds d = kFirstRetry;
  for (int i = 1; i < failures && d < kLongestRetry; ++i) d *= 2;
  d = std::min(d, kLongestRetry);
  // Half of it fixed, half drawn: clients that failed together do not come back together.
  const long long half = d.count() / 2;
  return milliseconds(half + random_.range(0, static_cast<double>(half)));
}

// Books a failed registration or send in `b` and sets when the next may go out.
void OnlineClient::failed(Backoff& b, const HttpResponse& a) {
  const auto now = config_.now();
  // An answer with an error status still shows that the server can be reached; sending() uses the
  // difference.
  unreachable_ = a.status == 0;
  ++b.failures;
  b.at = now + delay(b.failures);
  if (a.status == 429) {
    const std::string after = a.header("retry-after");
    char* end = nullptr;
    // Takes the header's form in seconds. The other form, a date, does not end where the digits
    // do, so the ordinary backoff stays. "30" sets both times 30 s ahead, and pauseUntil_ holds
    // even after hurry or setEnabled has moved send_.at.
    const long long seconds = std::strtoll(after.c_str(), &end, 10);
    if (!after.empty() && end && *end == '\0' && seconds >= 0) {
      pauseUntil_ = now + std::min(std::chrono::seconds(seconds), kLongestPause);
      b.at = pauseUntil_;
    }
  }
}

// One step of the client, on the game's thread: answers first, then the callbacks put off by
// later, then at most one registration or send, and one status check. Nothing here waits for the
// network; the in-flight flags keep a second request of a kind from starting.
void OnlineClient::poll() {
  http_.poll();
  // Taken out before they run, so that a callback which puts off another has it run at the next
  // poll and does not change the list being walked.
  auto due = std::move(later_);
  later_.clear();
  for (auto& fn : due) fn();
  if (fault && lastQueued_ && lastQueued_->load()) {
    // Reset before the call, so that each queued run is told at most once.
    lastQueued_.reset();
    fault("queued");
  }
  if (!usable()) return;
  const auto now = config_.now();
  if (!me_) {
    // Registering shares sendInFlight_, the backoff and the pause with the runs, as no run can go
    // out before it is done.
    if (!sendInFlight_ && !recordUnreadable_ && now >= std::max(send_.at, pauseUntil_))
      registerPlayer();
    return;
  }
  // Runs go out only once the player they belong to is on disk: a kill before that must not
  // leave taken runs with a player nobody can name.
  if (!recordOnDisk_->load()) return;
  if (!nameAsked_) askName();
  // A run goes out once it is on disk, so that what the server holds is also kept here.
  if (!sendInFlight_ && !outbox_.empty() && outbox_.front().onDisk->load() &&
      now >= std::max(send_.at, pauseUntil_))
    sendRun();
  if (!checkInFlight_) checkRun();
}

// Asks the server for a new player. The id and secret in the answer are used at once in memory,
// while runs wait for recordOnDisk_.
void OnlineClient::registerPlayer() {
  sendInFlight_ = true;
  ++tries_;
  HttpRequest r{.method = "POST",
                .url = "/v1/players",
                .headers = {{"Content-Type", "application/json"}},
                .body = "{}"};
  request(std::move(r), [this](const HttpResponse& a) {
    sendInFlight_ = false;
    const json j = json::parse(a.body, nullptr, false);
    // A success status without an id or secret counts as a failure and is tried again, as does one
    // that comes after detach, when the secret could not be saved.
    if ((a.status == 200 || a.status == 201) && whole(j, "player") > 0 &&
        !text(j, "secret").empty() && writer_) {
      unreachable_ = false;
      send_ = {};
      me_ = Credentials{whole(j, "player"), text(j, "secret")};
      name_ = text(j, "name");
      // A new flag, shared with the writing job, turns true when the record is written.
      auto onDisk = recordOnDisk_ = std::make_shared<std::atomic<bool>>(false);
      const std::string record = json{{"player", me_->player}, {"secret", me_->secret}}.dump();
      // The secret goes to the record only, never to the state, the console or a trace.
      writer_->save(kOnlineRecord, {.text = record, .put = [record, onDisk](Files& f) {
                                      if (!f.write(kOnlineRecord, record)) return false;
                                      onDisk->store(true);
                                      return true;
                                    }});
      return;
    }
    failed(send_, a);
  });
}

// Sends the front run, or drops it when its file is gone or does not read as a run. It stays in
// the outbox while the request is out; answered decides what becomes of it.
void OnlineClient::sendRun() {
  Entry& e = outbox_.front();
  // A run queued since the launch still has its text in memory; one found in the folder by load is
  // read now, when its turn has come.
  std::shared_ptr<const std::string> whole = e.text;
  if (!whole) {
    auto r = outboxFiles_->readFile(e.file, kMaxRunFile);
    if (r.found == Files::Found::Missing) {
      outbox_.pop_front();
      return;
    }
    if (r.found == Files::Found::Text)
      whole = std::make_shared<const std::string>(std::move(r.text));
  }
  // A file that was too big or could not be read has no text, so no cut and no head, and goes
  // aside like a damaged one.
  const auto cut = whole ? whole->find('\n') : std::string::npos;
  const auto head = cut == std::string::npos ? std::nullopt : headOf(whole->substr(0, cut));
  if (!head) {
    // Not one of ours as written whole: kept aside, never sent, never in the way.
    writer_->save("outbox/" + e.file, {.put = [files = outboxFiles_, file = e.file](Files&) {
                    // Tried once: one that stays is met again at the next launch.
                    files->keepAside(file);
                    return true;
                  }});
    if (console_) console_("online: outbox/" + e.file + " is not a run; kept aside");
    outbox_.pop_front();
    return;
  }
  e.run = (*head)["run"];
  e.scores = (*head)["scores"];
  sendInFlight_ = true;
  ++tries_;
  HttpRequest r{.method = "PUT",
                .url = "/v1/players/" + std::to_string(me_->player) + "/runs/" + e.run,
                .headers = {{"Authorization", auth()},
                            {"Content-Encoding", "gzip"},
                            {"Content-Type", "text/plain"},
                            {"Vexil-Scores", e.scores.dump()}},
                .body = whole->substr(cut + 1)};
  // Keeps the id and not the entry: the outbox may have changed by the time the answer comes.
  request(std::move(r), [this, run = e.run](const HttpResponse& a) {
    sendInFlight_ = false;
    answered(a, run);
  });
}

// Sorts the answer to a send: taken, refused for good, refused for the key, or worth another try.
void OnlineClient::answered(const HttpResponse& a, const std::string& run) {
  // An answer that does not belong to the front run any more changes nothing.
  if (outbox_.empty() || outbox_.front().run != run) return;
  const bool taken = a.status >= 200 && a.status < 300;
  // These refuse the run itself, so the same bytes would be refused again. It leaves the outbox
  // and is listed as rejected, and the runs behind it can go.
  const bool never = a.status == 409 || a.status == 413 || a.status == 422;
  if (taken || never) {
    // The file could not be removed now, so the run stays queued and goes out again under the same
    // id.
    if (!writer_) return;
    if (taken && fault) fault("acknowledged");
    unreachable_ = false;
    send_ = {};
    const Entry e = std::move(outbox_.front());
    outbox_.pop_front();
    const json view = json::parse(a.body, nullptr, false);
    OnlineRun v;
    v.run = run;
    v.scores = scoresOf(e.scores);
    if (taken) {
      // A success whose body has no status counts as pending, which makes checkRun ask for the
      // verdict.
      v.status = text(view, "status").empty() ? "pending" : text(view, "status");
      v.reason = text(view, "reason");
      // The server's scores replace the claims when it sends a list; otherwise the claims stand,
      // unverified.
      if (view.is_object() && view.contains("scores") && view["scores"].is_array())
        v.scores = scoresOf(view["scores"]);
    } else {
      v.status = "rejected";
      v.reason = says(a);
    }
    remember(std::move(v));
    ++sentCount_;
    // Removed only once taken: a kill before this sends it again under its id, which the
    // server counts once.
    writer_->save("outbox/" + e.file, {.put = [files = outboxFiles_, file = e.file](Files&) {
                    return files->remove(file);
                  }});
    return;
  }
  // No backoff is booked, as the same key would get the same answer at the next try.
  if (a.status == 401 || a.status == 403) {
    blocked_ = true;
    unreachable_ = false;
    if (console_)
      console_("online: the server refused player " + std::to_string(me_->player) + "'s key (" +
               std::to_string(a.status) + "); runs wait in the outbox until the next launch");
    return;
  }
  failed(send_, a);
}

// Puts the run at the end as the newest. An older view under the same id goes first, so that a run
// sent twice is listed once, and past fifty the oldest is dropped, whether judged or not.
void OnlineClient::remember(OnlineRun view) {
  std::erase_if(sentRuns_, [&](const Sent& s) { return s.view.run == view.run; });
  sentRuns_.push_back(
      {.view = std::move(view), .checkAt = config_.now() + kFirstCheck, .wait = kFirstCheck});
  while (sentRuns_.size() > kRunsKept) sentRuns_.pop_front();
  keepState();
}

// Asks after the first sent run that has no verdict and is due, one request at a time.
void OnlineClient::checkRun() {
  const auto now = config_.now();
  auto it = std::find_if(sentRuns_.begin(), sentRuns_.end(), [&](const Sent& s) {
    return !settled(s.view.status) && s.checkAt <= now;
  });
  if (it == sentRuns_.end()) return;
  checkInFlight_ = true;
  request({.url = "/v1/players/" + std::to_string(me_->player) + "/runs/" + it->view.run},
          [this, run = it->view.run](const HttpResponse& a) {
            checkInFlight_ = false;
            // Looked up again by id: while the request was out, remember may have moved, replaced
            // or dropped the run, and the old iterator would dangle.
            auto s = std::find_if(sentRuns_.begin(), sentRuns_.end(),
                                  [&](const Sent& x) { return x.view.run == run; });
            if (s == sentRuns_.end()) return;
            // Another status leaves the view as it was. The wait below grows all the same, so
            // checks that fail come less and less often.
            if (a.status == 200) {
              OnlineRun view = runOf(json::parse(a.body, nullptr, false));
              if (view.run == run && !view.status.empty()) {
                s->view = std::move(view);
                keepState();
              }
            }
            // Checked less often the longer it waits, on the same jitter as the sends.
            s->wait = std::min(s->wait * 2, kLongestCheck);
            s->checkAt = config_.now() + s->wait / 2 +
                         milliseconds(random_.range(0, static_cast<double>(s->wait.count() / 2)));
          });
}

// Asked once in the client's life, for a name changed elsewhere. The flag is set before the
// answer, so a failure is not tried again and the kept name stands.
void OnlineClient::askName() {
  nameAsked_ = true;
  request({.url = "/v1/players/" + std::to_string(me_->player)}, [this](const HttpResponse& a) {
    const json j = json::parse(a.body, nullptr, false);
    if (a.status != 200 || !j.is_object() || !j.contains("name")) return;
    const std::string name = text(j, "name");
    if (name == name_) return;
    name_ = name;
    keepState();
  });
}

// Writes the whole state anew on each change. The credentials are not in it; they have their own
// record.
void OnlineClient::keepState() {
  if (!writer_) return;
  json s = {
      {"enabled", enabled_}, {"name", name_}, {"boards", json::object()}, {"runs", json::array()}};
  for (const auto& [lb, b] : boards_) s["boards"][lb] = boardJson(b);
  for (const auto& r : sentRuns_) s["runs"].push_back(runJson(r.view));
  // With `replace`, bytes that are not UTF-8 become U+FFFD; the default would throw and the state
  // would not be saved.
  writer_->write(kOnlineState, s.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Drops the wait after failures but not a pause the server asked for. Noting tries_ lets sending()
// tell a try made since from an earlier one.
void OnlineClient::hurry() {
  send_.at = config_.now();
  triesAtHurry_ = tries_;
}

// Whether a send is under way or due by `until`, for a caller that waits for runs to go out.
// Boards, names and status checks do not count.
bool OnlineClient::sending(Clock::time_point until) const {
  if (!usable() || recordUnreadable_) return false;
  if (me_ && !recordOnDisk_->load()) return true;
  // Without a player the question goes on even with an empty outbox, as the registration itself is
  // still to come.
  if (me_ && outbox_.empty()) return false;
  if (sendInFlight_ || (!outbox_.empty() && !outbox_.front().onDisk->load())) return true;
  // After a hurry one try is enough to find the server out of reach: with tries_ at 7 then and 8
  // now, waiting on for another would be in vain.
  if (unreachable_ && tries_ > triesAtHurry_) return false;
  return std::max(send_.at, pauseUntil_) <= until;
}

// Turning it on lets the next send go at once, unless the server asked for a pause. Turning it off
// leaves the outbox as it is.
void OnlineClient::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) send_.at = config_.now();
  keepState();
}

std::optional<long long> OnlineClient::player() const {
  if (!me_) return std::nullopt;
  return me_->player;
}

void OnlineClient::board(const std::string& leaderboard, BoardAnswer answer) {
  if (!enabled_ || !idOf(leaderboard, 100, true)) {
    // Put off by later and not called here, so that a refusal too reaches the caller from a later
    // frame.
    later([answer, why = enabled_ ? "No such leaderboard." : kOff] { answer(std::nullopt, why); });
    return;
  }
  std::string url = "/v1/boards/" + leaderboard + "?top=10";
  // A registered player also gets the own row with its neighbours; others get the top alone.
  if (me_) url += "&player=" + std::to_string(me_->player) + "&around=2";
  request({.url = url}, [this, leaderboard, answer](const HttpResponse& a) {
    auto b = a.status == 200 ? boardOf(json::parse(a.body, nullptr, false)) : std::nullopt;
    if (!b) {
      answer(std::nullopt, a.status == 200 ? "The server's board could not be read." : says(a));
      return;
    }
    // Stored under the name asked for and not what the answer says, so that lastBoard finds it. A
    // failed fetch returns above and leaves the earlier board in place.
    b->leaderboard = leaderboard;
    b->fetched = unixSeconds_ ? unixSeconds_() : static_cast<std::int64_t>(std::time(nullptr));
    boards_[leaderboard] = *b;
    keepState();
    answer(b, "");
  });
}

std::optional<WorldBoard> OnlineClient::lastBoard(const std::string& leaderboard) const {
  const auto it = boards_.find(leaderboard);
  if (it == boards_.end()) return std::nullopt;
  return it->second;
}

// Both lists hold the newest at the end, so each is walked backwards, with the outbox runs first.
std::vector<OnlineRun> OnlineClient::runs() const {
  std::vector<OnlineRun> out;
  for (auto it = outbox_.rbegin(); it != outbox_.rend(); ++it)
    if (!it->run.empty())
      out.push_back({.run = it->run, .status = "queued", .scores = scoresOf(it->scores)});
  // A run taken just before a kill may be in both until it is sent again.
  const auto queued = out.size();
  for (auto it = sentRuns_.rbegin(); it != sentRuns_.rend(); ++it)
    if (std::none_of(out.begin(), out.begin() + queued,
                     [&](const OnlineRun& q) { return q.run == it->view.run; }))
      out.push_back(it->view);
  return out;
}

// Being off is an error, while not being registered is a success with an empty list.
void OnlineClient::achievements(AchievementsAnswer answer) {
  if (!enabled_ || !me_) {
    // A player the server does not know yet holds nothing there.
    later([answer, off = !enabled_] {
      if (off)
        answer(std::nullopt, kOff);
      else
        answer(std::vector<OnlineAchievement>{}, "");
    });
    return;
  }
  request({.url = "/v1/players/" + std::to_string(me_->player) + "/achievements"},
          [this, answer](const HttpResponse& a) {
            const json j = json::parse(a.body, nullptr, false);
            if (a.status != 200 || !j.is_object() || !j.contains("achievements") ||
                !j["achievements"].is_array()) {
              answer(std::nullopt,
                     a.status == 200 ? "The server's answer could not be read." : says(a));
              return;
            }
            std::vector<OnlineAchievement> list;
            for (const auto& x : j["achievements"])
              list.push_back({text(x, "achievement"), whole(x, "date"), text(x, "run")});
            answer(list, "");
          });
}

void OnlineClient::setName(const std::string& name, NameAnswer answer) {
  std::string body;
  // dump() throws on a name that is not valid UTF-8; nothing is sent then.
  try {
    body = json{{"name", name}}.dump();
  } catch (const json::exception&) {
    later([answer] { answer(false, "The name is not valid text."); });
    return;
  }
  if (!enabled_ || !me_) {
    later([answer, why = enabled_ ? kUnregistered : kOff] { answer(false, why); });
    return;
  }
  HttpRequest r{.method = "PUT",
                .url = "/v1/players/" + std::to_string(me_->player) + "/name",
                .headers = {{"Authorization", auth()}, {"Content-Type", "application/json"}},
                .body = std::move(body)};
  request(std::move(r), [this, answer](const HttpResponse& a) {
    if (a.status != 200) {
      answer(false, says(a));
      return;
    }
    const json j = json::parse(a.body, nullptr, false);
    // The name as the server gives it back, not as typed, is what is kept.
    name_ = text(j, "name");
    keepState();
    answer(true, "");
  });
}

// Open to any player's runs, so the id and run are checked before they go into the path. A run of
// this player is asked for with the key.
void OnlineClient::replay(long long player, const std::string& run, Progress progress,
                          ReplayAnswer done) {
  if (!enabled_ || player <= 0 || !idOf(run, 64, false)) {
    later([done, why = enabled_ ? "No such run." : kOff] { done(std::nullopt, why); });
    return;
  }
  HttpRequest r{.url = "/v1/players/" + std::to_string(player) + "/runs/" + run + "/replay"};
  // The owner may watch a run the server has not verified.
  if (me_ && me_->player == player) r.headers.push_back({"Authorization", auth()});
  request(
      std::move(r),
      [this, done](const HttpResponse& a) {
        if (a.status == 200)
          done(a.body, "");
        else
          done(std::nullopt, says(a));
      },
      std::move(progress));
}

namespace {

// Handles a game's calls with the local service and adds the online part. world_ is built on
// local_ and must stay declared after it, and the client must outlive the service.
class OnlineGameService : public GameService {
 public:
  OnlineGameService(const ServiceContext& context, OnlineClient& client)
      : local_(context), world_(context, local_), client_(client) {
    client_.attach(context);
  }
  ~OnlineGameService() override { client_.detach(); }
  void init(const std::string& provider, Listener listener) override {
    local_.init(provider, std::move(listener));
  }
  // Notes a high score as a claim for the run, then passes the call on in any case, so the local
  // score is kept as without the client. A score that is not an integer is not claimed.
  void request(const std::string& call, const json& args, Listener listener) override {
    // The server compares every score the run asked to keep with what its replay reaches.
    if (call == "setHighScore" && args.is_object() && args.contains("leaderboard") &&
        args["leaderboard"].is_string() && args.contains("score") &&
        args["score"].is_number_integer())
      client_.claim(args["leaderboard"], args["score"].get<long long>());
    local_.request(call, args, std::move(listener));
  }
  void show(const std::string& view, const json& args) override {
    // The local service shows whatever the world views do not take.
    if (!world_.show(view, args)) local_.show(view, args);
  }

 private:
  LocalGameService local_;
  WorldViews world_;  // the server's views, while the game plays online
  OnlineClient& client_;
};

}  // namespace

// The returned service attaches the client for as long as it lives, so it must be destroyed before
// both the client and the context's writer.
std::unique_ptr<GameService> onlineGameService(const ServiceContext& context,
                                               OnlineClient& client) {
  return std::make_unique<OnlineGameService>(context, client);
}

}  // namespace plat
