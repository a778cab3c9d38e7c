// The online game service's client for the window and the headless runner: the player's
// registration, the outbox of finished runs, and the worker thread that talks HTTP to the
// server, so that no frame ever waits on the network.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/platform.h"
#include "platform/services.h"

namespace plat {

// Where the player's id and secret on the server are kept in the data folder.
inline constexpr const char* kOnlineRecord = "online.json";
// The folder of the data folder that holds finished runs until the server has taken them.
std::filesystem::path outboxFolder(const std::filesystem::path& documents);

class OnlineClient {
 public:
  // `url` is the server's base address, such as http://127.0.0.1:8390.
  OnlineClient(std::string url, std::filesystem::path documents);
  ~OnlineClient();
  OnlineClient(const OnlineClient&) = delete;
  OnlineClient& operator=(const OnlineClient&) = delete;

  // Game thread. A score the game submitted during the current run, for the server's check.
  void claim(const std::string& leaderboard, long long score);
  // The current run's scores in order, taken away for the run that ends.
  nlohmann::json takeClaims();
  // Puts a finished run in the outbox, after those before it; false, with the reason, when
  // it could not be kept. It is written whole, so a kill leaves it there or not at all.
  bool queue(const std::string& replay, const nlohmann::json& scores, std::string& error);
  // Takes in what the worker learned: a new registration is saved through `files`.
  void poll(FileWriter& files);
  // At the app's end: waits until the outbox is empty, the server could not be reached, or
  // `patience` is up, taking in what the worker learns meanwhile; true when all was sent.
  bool settle(FileWriter& files, std::chrono::milliseconds patience);

  // What the worker last told: {"player": id} once registered, and per sent run its status.
  const nlohmann::json& status() const { return status_; }

 private:
  struct Shared;
  void work();

  std::string url_;
  std::filesystem::path documents_;
  nlohmann::json claims_ = nlohmann::json::array();
  nlohmann::json status_ = nlohmann::json::object();
  std::unique_ptr<Files> outbox_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

// The game service of a game played online: the local service's answers, record and trace
// as they are, with every submitted score also kept as the current run's claim.
std::unique_ptr<GameService> onlineGameService(const ServiceContext& context, OnlineClient& client);

}  // namespace plat
