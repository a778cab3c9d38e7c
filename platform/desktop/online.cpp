#include "platform/desktop/online.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "platform/gameservice.h"
#include "platform/worldboard.h"

namespace plat {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kRunSuffix = ".run";
// Far more than a recording the game keeps whole; a bigger file in the outbox is not ours.
constexpr std::size_t kMaxRunFile = 8 << 20;

struct Answer {
  long status = 0;  // 0: no answer (the server could not be reached)
  std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* to) {
  static_cast<std::string*>(to)->append(data, size * n);
  return size * n;
}

// Ends a transfer once the client is going, so that quitting never waits on a slow network.
int keepGoing(void* quitting, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(quitting)->load() ? 1 : 0;
}

Answer call(const std::atomic<bool>& quitting, const std::string& method, const std::string& url,
            const std::string& body, const std::vector<std::string>& headers) {
  Answer a;
  CURL* c = curl_easy_init();
  if (!c) return a;
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method != "GET") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, keepGoing);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&quitting));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
  return a;
}

std::string gzip(const std::string& text) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string();
}

// 128 random bits as hexadecimal digits: a run's id, unique without asking the server.
std::string newRunId() {
  std::random_device r;
  char out[33];
  for (int i = 0; i < 4; ++i) std::snprintf(out + 8 * i, 9, "%08x", static_cast<unsigned>(r()));
  return out;
}

struct Credentials {
  long long player = 0;
  std::string secret;
};

// The record's player, or none: missing, unreadable and foreign alike tell `readable`. Read
// beside the file writer, never through a Files of the data folder, whose making would drop
// the writer's temporaries.
std::optional<Credentials> readCredentials(const std::filesystem::path& documents, bool& readable) {
  const std::filesystem::path file = documents / kOnlineRecord;
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(file, ec);
  readable = true;
  if (!std::filesystem::exists(st)) return std::nullopt;
  readable = false;
  if (!std::filesystem::is_regular_file(st) || std::filesystem::file_size(file, ec) > 4096)
    return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return std::nullopt;
  const json j = json::parse(text.str(), nullptr, false);
  if (!j.is_object() || !j.contains("player") || !j["player"].is_number_integer() ||
      !j.contains("secret") || !j["secret"].is_string())
    return std::nullopt;
  readable = true;
  return Credentials{j["player"].get<long long>(), j["secret"].get<std::string>()};
}

// The outbox's runs, oldest first.
std::vector<std::string> outboxRuns(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.ends_with(kRunSuffix) && e.is_regular_file(ec))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What an answer to a run means for the outbox: taken (or never takeable), or to try again.
bool settlesRun(long status) {
  return (status >= 200 && status < 300) || status == 409 || status == 413 || status == 422 ||
         status == 400;
}

}  // namespace

std::filesystem::path outboxFolder(const std::filesystem::path& documents) {
  return documents / "outbox";
}

struct OnlineClient::Shared {
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  std::atomic<bool> quitting{false};  // stop, as a transfer under way reads it
  bool wake = false;
  std::deque<json> events;
  // Counted by the worker: failed attempts to reach the server, and outbox scans that were
  // empty; settle() waits for either to move.
  long long unreachable = 0;
  long long emptied = 0;
};

OnlineClient::OnlineClient(std::string url, std::filesystem::path documents)
    : url_(std::move(url)), documents_(std::move(documents)), shared_(std::make_shared<Shared>()) {
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
  // Before any thread: libcurl's global set-up is not thread-safe.
  static const bool once = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)once;
  std::error_code ec;
  std::filesystem::create_directories(outboxFolder(documents_), ec);
  // One for both threads, made before the worker: making one drops the folder's temporaries.
  outbox_ = std::make_unique<Files>(outboxFolder(documents_));
  worker_ = std::thread([this] { work(); });
}

OnlineClient::~OnlineClient() {
  {
    std::lock_guard lock(shared_->m);
    shared_->stop = true;
    shared_->quitting = true;
  }
  shared_->cv.notify_all();
  worker_.join();
}

void OnlineClient::claim(const std::string& leaderboard, long long score) {
  claims_.push_back({{"leaderboard", leaderboard}, {"score", score}});
}

json OnlineClient::takeClaims() {
  json out = std::move(claims_);
  claims_ = json::array();
  return out;
}

bool OnlineClient::queue(const std::string& replay, const json& scores, std::string& error) {
  const std::filesystem::path dir = outboxFolder(documents_);
  Files& files = *outbox_;
  unsigned long long next = 1;
  for (const auto& name : outboxRuns(dir))
    next = std::max(next, std::strtoull(name.c_str(), nullptr, 10) + 1);
  char seq[24];
  std::snprintf(seq, sizeof seq, "%012llu", next);
  const std::string id = newRunId();
  const std::string name = std::string(seq) + "-" + id + kRunSuffix;
  const json head = {{"run", id}, {"scores", scores}};
  if (!files.write(name, head.dump() + "\n" + replay)) {
    error = "online: cannot keep the run in " + (dir / name).string();
    return false;
  }
  {
    std::lock_guard lock(shared_->m);
    shared_->wake = true;
  }
  shared_->cv.notify_all();
  return true;
}

void OnlineClient::poll(FileWriter& files) {
  std::deque<json> events;
  {
    std::lock_guard lock(shared_->m);
    events.swap(shared_->events);
  }
  for (auto& e : events) {
    const std::string type = e.value("type", "");
    if (type == "registered") {
      // The secret goes to the record only, never into the status the game may show.
      files.write(kOnlineRecord, json{{"player", e["player"]}, {"secret", e["secret"]}}.dump());
      status_["player"] = e["player"];
    } else if (type == "run") {
      status_["runs"][e["run"].get<std::string>()] = e["status"];
    } else if (type == "blocked") {
      status_["blocked"] = e["why"];
    }
  }
}

bool OnlineClient::settle(FileWriter& files, std::chrono::milliseconds patience) {
  long long unreachable, emptied;
  {
    std::lock_guard lock(shared_->m);
    unreachable = shared_->unreachable;
    emptied = shared_->emptied;
    shared_->wake = true;
  }
  shared_->cv.notify_all();
  const auto until = Clock::now() + patience;
  bool sent = false;
  for (;;) {
    poll(files);
    files.flush();
    {
      std::unique_lock lock(shared_->m);
      if (shared_->emptied > emptied) sent = true;
      if (sent || shared_->unreachable > unreachable || !status_["blocked"].is_null()) break;
      if (Clock::now() >= until) break;
      shared_->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  poll(files);
  files.flush();
  return sent;
}

void OnlineClient::work() {
  Shared& s = *shared_;
  const auto post = [&s](json e) {
    std::lock_guard lock(s.m);
    s.events.push_back(std::move(e));
    s.cv.notify_all();
  };
  // Waits up to `d`, or until woken; false once the client is going.
  const auto pause = [&s](std::chrono::milliseconds d) {
    std::unique_lock lock(s.m);
    s.cv.wait_for(lock, d, [&s] { return s.stop || s.wake; });
    s.wake = false;
    return !s.stop;
  };
  const auto failed = [&s] {
    std::lock_guard lock(s.m);
    ++s.unreachable;
    s.cv.notify_all();
  };
  std::chrono::milliseconds backoff{500};
  const std::chrono::milliseconds kMaxBackoff{60000};
  const auto backOff = [&] {
    failed();
    const bool go = pause(backoff);
    backoff = std::min(backoff * 2, kMaxBackoff);
    return go;
  };
  std::optional<Credentials> me;
  for (;;) {
    {
      std::lock_guard lock(s.m);
      if (s.stop) return;
    }
    if (!me) {
      bool readable = true;
      me = readCredentials(documents_, readable);
      if (!me && !readable) {
        // Never registered over: a record that does not read is the player's to look at.
        post({{"type", "blocked"}, {"why", std::string(kOnlineRecord) + " cannot be read"}});
        pause(std::chrono::hours(24 * 365));
        return;
      }
      if (!me) {
        const Answer a = call(s.quitting, "POST", url_ + "/v1/players", "",
                              {"Content-Type: application/json", "Expect:"});
        const json j = json::parse(a.body, nullptr, false);
        if (a.status != 201 || !j.is_object() || !j.contains("player") ||
            !j["player"].is_number_integer() || !j.contains("secret") || !j["secret"].is_string()) {
          if (!backOff()) return;
          continue;
        }
        const Credentials got{j["player"].get<long long>(), j["secret"].get<std::string>()};
        post({{"type", "registered"}, {"player", got.player}, {"secret", got.secret}});
        // Runs go out only once the player they belong to is on disk: a kill before that
        // must not leave acknowledged runs with a player nobody can name.
        for (;;) {
          bool ok = true;
          const auto kept = readCredentials(documents_, ok);
          if (kept && kept->player == got.player && kept->secret == got.secret) break;
          if (!pause(std::chrono::milliseconds(50))) return;
        }
        me = got;
      }
      backoff = std::chrono::milliseconds(500);
    }
    const std::filesystem::path dir = outboxFolder(documents_);
    const auto runs = outboxRuns(dir);
    if (runs.empty()) {
      {
        std::lock_guard lock(s.m);
        ++s.emptied;
        s.cv.notify_all();
      }
      if (!pause(std::chrono::seconds(5))) return;
      continue;
    }
    const std::string name = runs.front();
    Files& files = *outbox_;
    const auto r = files.readFile(name, kMaxRunFile);
    const auto cut = r.text.find('\n');
    const json head =
        cut == std::string::npos ? json() : json::parse(r.text.substr(0, cut), nullptr, false);
    if (r.found != Files::Found::Text || !head.is_object() || !head.contains("run") ||
        !head["run"].is_string() || !head.contains("scores")) {
      // Not one of ours as written whole: kept aside, never sent, never in the way.
      if (!files.keepAside(name) && !backOff()) return;
      continue;
    }
    const std::string id = head["run"];
    const std::string body = gzip(r.text.substr(cut + 1));
    const Answer a = call(
        s.quitting, "PUT", url_ + "/v1/players/" + std::to_string(me->player) + "/runs/" + id, body,
        {"Authorization: Bearer " + me->secret, "Content-Encoding: gzip",
         "Content-Type: text/plain", "Vexil-Scores: " + head["scores"].dump(), "Expect:"});
    if (!settlesRun(a.status)) {
      if (!backOff()) return;
      continue;
    }
    backoff = std::chrono::milliseconds(500);
    const json view = json::parse(a.body, nullptr, false);
    json e = {{"type", "run"}, {"run", id}, {"code", a.status}};
    e["status"] = view.is_object() && view.contains("status") ? view["status"]
                  : view.is_object() && view.contains("code") ? view["code"]
                                                              : json("sent");
    // Removed only once taken: a kill before this sends it again under its id, which the
    // server counts once.
    if (!files.remove(name)) {
      if (!backOff()) return;
      continue;
    }
    post(std::move(e));
  }
}

namespace {

class OnlineGameService : public GameService {
 public:
  OnlineGameService(const ServiceContext& context, OnlineClient& client)
      : local_(context), world_(context, local_), client_(client) {}
  void init(const std::string& provider, Listener listener) override {
    local_.init(provider, std::move(listener));
  }
  void request(const std::string& call, const json& args, Listener listener) override {
    // The server compares every score the run asked to keep with what its replay reaches.
    if (call == "setHighScore" && args.is_object() && args.contains("leaderboard") &&
        args["leaderboard"].is_string() && args.contains("score") &&
        args["score"].is_number_integer())
      client_.claim(args["leaderboard"], args["score"].get<long long>());
    local_.request(call, args, std::move(listener));
  }
  void show(const std::string& view, const json& args) override {
    if (!world_.show(view, args)) local_.show(view, args);
  }

 private:
  LocalGameService local_;
  WorldViews world_;  // the server's views, while the game plays online
  OnlineClient& client_;
};

}  // namespace

std::unique_ptr<GameService> onlineGameService(const ServiceContext& context,
                                               OnlineClient& client) {
  return std::make_unique<OnlineGameService>(context, client);
}

}  // namespace plat
