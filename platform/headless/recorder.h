#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/services.h"
#include "platform/trace.h"

namespace plat {

// Audio that plays nothing and writes every command to the trace.
class RecordedAudio : public Audio {
 public:
  explicit RecordedAudio(Trace& trace) : trace_(trace) {}
  bool load(const std::string& path) override;
  int play(const std::string& path, int channel, int loops) override;
  void setVolume(int channel, double volume) override;
  double volume(int channel) const override;
  void pause(int channel) override;
  void resume(int channel) override;
  void stop(int channel) override;
  void stopAll() override;

  // What a channel is doing, for the state dump and tests.
  struct Channel {
    std::string file;
    int loops = 0;
    bool playing = false;
    bool paused = false;
    double volume = 1;
  };
  const std::map<int, Channel>& channels() const { return channels_; }

 private:
  void emit(const std::string& command, int channel, const std::string& file);
  Trace& trace_;
  std::map<int, Channel> channels_;
  std::set<std::string> loaded_;
};

// Host services for the headless runner: alerts wait for a scripted answer, addresses
// and exits are recorded, console lines go to the trace.
class RecordedSystem : public System {
 public:
  explicit RecordedSystem(Trace& trace) : trace_(trace) {}
  void console(const std::string& line) override;
  void showAlert(Alert alert) override;
  void openUrl(const std::string& url) override;
  void requestExit() override;
  bool exitRequested() const override { return exit_; }
  ConnectPlan planConnect(const std::string& host, int port) const override;
  // A fixed clock, so that runs are reproducible; days are counted in UTC.
  std::int64_t unixSeconds() const override { return date; }
  CalendarDay localDay(std::int64_t unixSeconds) const override;

  // Answers the oldest open alert with its button n (from 1); false when none is open or
  // n is out of range.
  bool answerAlert(int n);
  bool alertOpen() const { return !alerts_.empty(); }
  // Whether connects succeed; none means a real connect.
  std::optional<bool> networkUp = false;
  // Where a real connect goes instead of the address asked: a local listener in tests.
  std::optional<Endpoint> connectTo;
  // 2026-06-15 12:00 UTC unless a run says otherwise.
  static constexpr std::int64_t kDefaultDate = 1781524800;
  std::int64_t date = kDefaultDate;

 private:
  Trace& trace_;
  std::deque<Alert> alerts_;
  bool exit_ = false;
};

}  // namespace plat
