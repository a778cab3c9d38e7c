#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/timers.h"

namespace plat {

// Audio channels as the game uses them: numbered channels, endless looping, volume.
class Audio {
 public:
  virtual ~Audio() = default;
  // Loads a sound file; the handle is the path itself, played by name.
  virtual bool load(const std::string& path) = 0;
  // Plays on channel (1 and up); loops -1 repeats forever. Gives the channel used.
  virtual int play(const std::string& path, int channel, int loops) = 0;
  virtual void setVolume(int channel, double volume) = 0;
  virtual double volume(int channel) const = 0;
  virtual void pause(int channel) = 0;
  virtual void resume(int channel) = 0;
  virtual void stop(int channel) = 0;
  virtual void stopAll() = 0;
};

// A native alert: title, message, buttons; the answer is the button's number from 1.
struct Alert {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  std::function<void(int)> onAnswer;
};

// A day of the calendar in the player's time zone.
struct CalendarDay {
  int year = 1970, month = 1, day = 1;
};

// The day a moment falls on, in UTC or in the machine's time zone. A moment before the year
// 1 or after 9999 (a damaged or edited date) gives the first or last day a calendar shows,
// so the year never overflows.
CalendarDay calendarDay(std::int64_t unixSeconds, bool local);

// A host and port to connect to.
struct Endpoint {
  std::string host;
  int port = 0;
};

// How a host answers the connectivity check: at once with a fixed answer (a run that must be
// reproducible), or by a real connect to `to`, made off the game's thread.
struct ConnectPlan {
  std::optional<bool> answer;
  Endpoint to;
};

// The host's services that have nothing to do with drawing.
class System {
 public:
  virtual ~System() = default;
  // The wall clock in whole seconds of Unix time.
  virtual std::int64_t unixSeconds() const = 0;
  virtual CalendarDay localDay(std::int64_t unixSeconds) const = 0;
  // One diagnostic line; carries no meaning for the program.
  virtual void console(const std::string& line) = 0;
  virtual void showAlert(Alert alert) = 0;
  virtual void openUrl(const std::string& url) = 0;
  // Asks the host to end the app after the current event.
  virtual void requestExit() = 0;
  virtual bool exitRequested() const = 0;
  // How a connectivity check of host:port is answered here; by default a real connect to it.
  virtual ConnectPlan planConnect(const std::string& host, int port) const {
    return {std::nullopt, {host, port}};
  }
  // Fills the desktop with the window, letterboxed, or gives it back its size; a host without
  // a window has nothing to do.
  virtual void setFullscreen(bool) {}
};

// What the video ad service reports to its one listener.
struct AdEvent {
  enum class Phase { Init, Started, Ended, Other } phase = Phase::Other;
  bool isError = false;
  std::string detail;
};

// A video ad service. There is no ad network on a desktop: the local one "plays" a video
// of fixed length on the platform clock and reports its start and end.
class AdService {
 public:
  virtual ~AdService() = default;
  virtual void init(const std::string& provider, const std::string& appId,
                    std::function<void(const AdEvent&)> listener) = 0;
  virtual void show(const std::string& kind) = 0;
  // What the service is doing, for the state line; null when no ad is on its way or on show.
  virtual nlohmann::json state() const { return nullptr; }
};

// The platform's online game service (leaderboards, achievements, the player's login).
class GameService {
 public:
  using Listener = std::function<void(const nlohmann::json& answer)>;
  virtual ~GameService() = default;
  virtual void init(const std::string& provider, Listener listener) = 0;
  // A request such as "login", "loadLocalPlayer", "setHighScore", "unlockAchievement".
  virtual void request(const std::string& call, const nlohmann::json& args, Listener listener) = 0;
  // Opens one of the service's own views: "leaderboards" or "achievements".
  virtual void show(const std::string& view, const nlohmann::json& args) = 0;
};

}  // namespace plat
