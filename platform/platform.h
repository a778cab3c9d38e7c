#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/display.h"
#include "engine/fonts.h"
#include "engine/images.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/subscription.h"
#include "engine/timers.h"
#include "engine/transition.h"
#include "platform/connect.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/online.h"
#include "platform/overlay.h"
#include "platform/random.h"
#include "platform/services.h"

namespace plat {

// A key going down or coming up: "back" (Escape, Backspace), "pause" (P, Space), "enter"
// (Enter) or "fullscreen" (F11, Alt+Enter); "erase" (Backspace) while the app takes text.
struct KeyEvent {
  std::string key;
  bool down = true;
};

enum class SystemEvent { Suspend, Resume };

// One step of the loop.
struct FrameEvent {
  TimeMs now = 0;
  TimeMs dt = 0;
};

// Keyed listeners that may add or remove listeners, themselves included, while called.
template <class Fn>
class Listeners {
 public:
  Listeners() = default;
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  int add(Fn fn) {
    list_[next_] = std::move(fn);
    return next_++;
  }
  void remove(int id) { list_.erase(id); }
  // A listener that its owner's end removes; ending it after these listeners are gone is
  // harmless.
  [[nodiscard]] Subscription listen(Fn fn) {
    const int id = add(std::move(fn));
    return Subscription([this, alive = std::weak_ptr<int>(alive_), id] {
      if (alive.lock()) remove(id);
    });
  }
  bool empty() const { return list_.empty(); }
  template <class... A>
  bool any(A&&... args) {
    bool handled = false;
    for (int id : ids()) {
      auto it = list_.find(id);
      if (it == list_.end()) continue;
      Fn fn = it->second;
      if constexpr (std::is_same_v<decltype(fn(args...)), bool>)
        handled = fn(args...) || handled;
      else
        fn(args...);
    }
    return handled;
  }

 private:
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const auto& [id, fn] : list_) out.push_back(id);
    return out;
  }
  std::map<int, Fn> list_;
  int next_ = 1;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// What a service that answers later is made with: the platform's clock, where it reports
// each call it takes, the documents folder it may keep a record in, the wall clock and day
// it dates that record by, the console, and the overlay its own views open in.
struct ServiceContext {
  Timers& timers;
  Transitions& transitions;
  std::function<void(const nlohmann::json&)> report;
  FileWriter& files;
  std::function<std::int64_t()> unixSeconds;
  std::function<CalendarDay(std::int64_t unixSeconds)> localDay;
  std::function<void(const std::string& line)> console;
  Overlay& overlay;
  // What the host sets on the platform once the services are made, as it stands when asked:
  // Vexil Online (none: the local service only) and its way to play a downloaded run (none
  // where the host cannot).
  std::function<OnlineService*()> online;
  std::function<const std::function<void(const std::string& replayText)>*()> watch;
};

// Everything the game asks of the platform, passed explicitly from the frame down to
// each screen. The backend (window or headless) owns the host services and drives frame().
class Platform {
 public:
  struct Config {
    DeviceInfo device;
    ContentArea area;  // the game picks it for the device
    std::filesystem::path documents;
    std::filesystem::path assets;
    std::uint64_t seed = 1;
    // Saves go to disk behind the game, on a thread of their own; off, each is written when
    // it is handed over (a platform without threads, tests that simulate crashes).
    bool writeBehind = true;
  };
  // What the backend supplies; it owns these, and they outlive the platform.
  struct Host {
    System& system;
    Audio& audio;
    FontLibrary& fonts;
  };
  // Makers of the services that answer on the platform's clock: they are made once the clock
  // exists and go before it, so nothing of theirs is left pending on a clock that is gone.
  struct Services {
    std::function<std::unique_ptr<AdService>(const ServiceContext&)> ads;
    std::function<std::unique_ptr<GameService>(const ServiceContext&)> gameService;
  };

  Platform(const Config& config, const Host& host, const Services& services);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  const DeviceInfo& device() const { return device_; }
  const ContentArea& area() const { return area_; }
  const std::filesystem::path& assets() const { return assets_; }

  Timers& timers() { return timers_; }
  Transitions& transitions() { return transitions_; }
  // The random stream of one part of the game, by the part's name, seeded from the run's seed.
  Random& random(std::string_view part) { return random_.stream(part); }
  Stage& stage() { return stage_; }
  InputRouter& input() { return input_; }
  SceneManager& scenes() { return scenes_; }
  Files& files() { return files_; }
  // Where the game's saves go: nothing written through it holds up a frame.
  FileWriter& writer() { return writer_; }
  ImageResolver& images() { return images_; }
  FontLibrary& fonts() { return fonts_; }
  System& system() { return system_; }
  Audio& audio() { return audio_; }
  AdService& ads() { return *ads_; }
  GameService& gameService() { return *gameService_; }
  // The sheet a service's own view opens over the app; while open it takes all input.
  Overlay& overlay() { return overlay_; }
  bool overlayOpen() const { return overlay_.isOpen(); }
  // Sees what a bug report shows: scene entries ("scene"), ad service calls ("ad"), online
  // game service calls ("gameservice") and connectivity checks ("connect").
  std::function<void(const std::string& event, const nlohmann::json& fields)> observer;
  // Vexil Online, when the game plays on it; none: the local service only. Set by the host,
  // which owns it, before the app starts.
  OnlineService* online = nullptr;
  // Plays a downloaded run's replay read-only over the app, which is given back as it was
  // once the player leaves; empty where the host cannot.
  std::function<void(const std::string& replayText)> watch;

  // Connects to host:port within timeoutMs and closes, without holding up a frame: the
  // connect runs off the game's thread (or the host answers at once, in a reproducible run)
  // and `answer` runs from a later frame() with whether it connected.
  CheckId checkConnection(const std::string& host, int port, int timeoutMs,
                          std::function<void(bool connected)> answer);
  // For an asker that is going away: the check's answer never comes.
  void cancelConnectionCheck(CheckId id) { checks_.cancel(id); }
  // Checks whose answer has not come yet.
  std::size_t connectionChecksPending() const { return checks_.pending(); }

  TimeMs now() const { return now_; }
  void console(const std::string& line) { system_.console(line); }

  // The app's key handlers; true from any of them means handled.
  Listeners<std::function<bool(const KeyEvent&)>> keys;
  Listeners<std::function<void(SystemEvent)>> systemEvents;
  Listeners<std::function<void(const FrameEvent&)>> frames;
  // Takers of typed text; while there is one, the app takes text (Backspace erases).
  Listeners<std::function<bool(const std::string& text)>> texts;

  // An open overlay takes the key before the app's handlers see it.
  bool key(const KeyEvent& e) { return overlay_.key(e.key, e.down) || keys.any(e); }
  // Typed text, as UTF-8; an open overlay takes none.
  bool text(const std::string& t) { return !overlay_.isOpen() && texts.any(t); }
  bool typing() const { return !texts.empty(); }
  // The app goes to the background or comes back. While its window has no focus the app
  // stays suspended, so a return to the foreground resumes it only with the focus.
  void systemEvent(SystemEvent e);
  // The window loses or regains the focus: the app is suspended as in the background, and
  // resumed when it is back in front with the focus; each change is told once.
  void focusChanged(bool focused);
  // In the background or without the focus: suspended, as the last events said.
  bool away() const { return background_ || unfocused_; }

  // One loop step at time now: timers, the answers of connectivity checks that are in,
  // transitions, frame listeners (physics), then the queued scene change; an open overlay
  // stays above the scene it brought in.
  void frame(TimeMs now);

 private:
  // What each service is made with; its calls are reported under `event`.
  ServiceContext context(std::string event);

  DeviceInfo device_;
  ContentArea area_;
  bool background_ = false;  // as the last system event said
  bool unfocused_ = false;
  std::filesystem::path assets_;
  System& system_;
  Audio& audio_;
  FontLibrary& fonts_;
  Timers timers_;
  Transitions transitions_;
  RandomStreams random_;
  Stage stage_;
  Files files_;
  FileWriter writer_;  // after files_, which it writes to until it is gone
  ImageResolver images_;
  InputRouter input_;
  SceneManager scenes_;
  Overlay overlay_;
  std::unique_ptr<AdService> ads_;
  std::unique_ptr<GameService> gameService_;
  ConnectionChecks checks_;
  TimeMs now_ = 0;
};

}  // namespace plat
