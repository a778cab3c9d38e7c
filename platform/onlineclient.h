// Vexil Online's client, on the game's thread over any Http (libcurl's worker in the window,
// fetch in the page): the player's registration, the outbox of finished runs sent in order,
// and what the game's views ask of the server. Nothing in it waits: requests go out behind
// the game, files go to disk through the platform's writer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/http.h"
#include "platform/online.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/services.h"

namespace plat {

// Where the player's id and secret on the server are kept in the data folder.
inline constexpr const char* kOnlineRecord = "online.json";
// What the client keeps between launches beside them: the player's choice, the display name,
// the last boards and what the server said of the runs sent.
inline constexpr const char* kOnlineState = "onlinestate.json";
// The folder of the data folder that holds finished runs until the server has taken them.
std::filesystem::path outboxFolder(const std::filesystem::path& documents);

class OnlineClient : public OnlineService {
 public:
  using Clock = std::chrono::steady_clock;
  struct Config {
    // The server's base address, such as http://127.0.0.1:8390.
    std::string url;
    std::filesystem::path documents;
    // The clock retries are timed by; tests give their own.
    std::function<Clock::time_point()> now;
    // Seeds the jitter of the retries; 0: a fresh seed each launch.
    std::uint64_t seed = 0;
  };
  // Reads the record, the state and the outbox from `documents` (before the game starts: a
  // boot's reads). `http` outlives the client, or is the client's own.
  OnlineClient(Config config, Http& http);
  OnlineClient(Config config, std::unique_ptr<Http> http);
  ~OnlineClient() override;
  OnlineClient(const OnlineClient&) = delete;
  OnlineClient& operator=(const OnlineClient&) = delete;

  // Once the platform exists: its writer (which every file of the client goes through, in
  // order with the saves), console and wall clock. Before it, and after detach(), nothing is
  // written and nothing is sent.
  void attach(const ServiceContext& context);
  void detach();

  // A score the game submitted during the current run, for the server's check.
  void claim(const std::string& leaderboard, long long score);
  // The current run's scores in order, taken away for the run that ends.
  nlohmann::json takeClaims();
  // Puts a finished run in the outbox, after those before it, under an id fixed here; false,
  // with the reason, when it is known at once that it could not be kept. It goes to disk
  // whole through the writer, so a kill leaves it there or not at all.
  bool queue(const std::string& replay, const nlohmann::json& scores, std::string& error);

  // Once a frame, on the game's thread: hands over the Http's answers and starts what is due.
  void poll();
  // At the app's end: tries what waits at once (unless the server asked for a pause).
  void hurry();
  // Whether sending may still get somewhere before `until`: runs or the registration wait,
  // online is on, the server has answered since hurry(), and the next try is due by then.
  bool sending(Clock::time_point until) const;

  // Runs waiting in the outbox, and runs the server took this launch.
  std::size_t waiting() const { return outbox_.size(); }
  std::size_t sent() const { return sentCount_; }

  // For the tests of a kill: called with "queued" once a queued run is on disk, and with
  // "acknowledged" when the server has taken a run that is still in the outbox.
  std::function<void(const std::string& moment)> fault;

  bool enabled() const override { return enabled_; }
  void setEnabled(bool on) override;
  std::optional<long long> player() const override;
  std::string name() const override { return name_; }
  void board(const std::string& leaderboard, BoardAnswer answer) override;
  std::optional<WorldBoard> lastBoard(const std::string& leaderboard) const override;
  std::vector<OnlineRun> runs() const override;
  void achievements(AchievementsAnswer answer) override;
  void setName(const std::string& name, NameAnswer answer) override;
  void replay(long long player, const std::string& run, Progress progress,
              ReplayAnswer done) override;

 private:
  struct Credentials {
    long long player = 0;
    std::string secret;
  };
  struct Entry {
    std::string file;  // in the outbox folder
    std::string run;
    nlohmann::json scores;
    // Its whole text, kept from queue(); else read when it is sent.
    std::shared_ptr<const std::string> text;
    std::shared_ptr<std::atomic<bool>> onDisk;
  };
  struct Sent {
    OnlineRun view;
    Clock::time_point checkAt{};
    std::chrono::milliseconds wait{0};
  };
  // When a try may be made again after a failed one.
  struct Backoff {
    int failures = 0;
    Clock::time_point at{};
  };

  void load();
  void start();
  void registerPlayer();
  void sendRun();
  void checkRun();
  void askName();
  void answered(const HttpResponse& a, const std::string& run);
  void failed(Backoff& b, const HttpResponse& a);
  void keepState();
  void remember(OnlineRun view);
  std::chrono::milliseconds delay(int failures);
  void request(HttpRequest r, std::function<void(const HttpResponse&)> done,
               Http::Progress progress = {});
  void later(std::function<void()> fn) { later_.push_back(std::move(fn)); }
  bool usable() const { return enabled_ && writer_ && !blocked_; }
  std::string auth() const;
  std::string says(const HttpResponse& a) const;

  std::unique_ptr<Http> ownHttp_;
  Http& http_;
  Config config_;
  std::string url_;
  std::shared_ptr<Files> outboxFiles_;
  FileWriter* writer_ = nullptr;
  std::function<void(const std::string&)> console_;
  std::function<std::int64_t()> unixSeconds_;
  Random random_;

  std::optional<Credentials> me_;
  bool recordUnreadable_ = false;
  std::shared_ptr<std::atomic<bool>> recordOnDisk_;
  bool blocked_ = false;
  bool enabled_ = true;
  std::string name_;
  bool nameAsked_ = false;
  bool stateAside_ = false;
  std::map<std::string, WorldBoard> boards_;
  std::deque<Sent> sentRuns_;  // oldest first
  std::deque<Entry> outbox_;   // oldest first
  unsigned long long nextSeq_ = 1;
  std::size_t sentCount_ = 0;
  nlohmann::json claims_ = nlohmann::json::array();

  bool sendInFlight_ = false;
  bool checkInFlight_ = false;
  Backoff send_;
  Clock::time_point pauseUntil_{};  // the server's Retry-After
  bool unreachable_ = false;        // the last try had no answer
  std::uint64_t tries_ = 0, triesAtHurry_ = 0;
  std::shared_ptr<std::atomic<bool>> lastQueued_;  // for the fault of a kill
  std::vector<std::function<void()>> later_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The game service of a game played online: the local service's answers, record and trace
// as they are, with every submitted score also kept as the current run's claim. It gives the
// client the platform's writer while it lives.
std::unique_ptr<GameService> onlineGameService(const ServiceContext& context, OnlineClient& client);

}  // namespace plat
