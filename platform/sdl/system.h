// The window's host services: the desktop's message boxes over what SDL shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/media/system.h"
#include "platform/sdl/urls.h"

namespace plat {

// Message boxes that hold the loop, and a calendar a recording can hold.
class WindowSystem : public SdlSystem {
 public:
  using SdlSystem::SdlSystem;
  // Alerts wait for the loop: a message box never opens inside an event.
  void showAlert(Alert alert) override { pending_.push_back(std::move(alert)); }
  std::int64_t unixSeconds() const override { return heldDate ? *heldDate : wallSeconds(); }
  // Shows the alerts asked for since the last call, one after the other, and says which
  // addresses could not be opened.
  void showPendingAlerts(SDL_Window* parent);
#ifdef __linux__
  // SDL's own opening says it succeeded once xdg-open starts: here its end is waited for off
  // the game's thread, and a failure is said in a message box at the next round.
  void openUrl(const std::string& url) override;
#endif

  // While a run is recorded, the calendar the game sees, moved once a round.
  std::optional<std::int64_t> heldDate;
  // Told the button of each alert answered, before the app hears of it.
  std::function<void(int)> onAnswered;
  // While a replay plays, an alert waits for the answer it had, given here.
  bool replaying = false;
  std::deque<int> replayAnswers;
  // The alerts waiting to be shown, oldest first.
  const std::deque<Alert>& pending() const {
    return pending_;
  }

  // Whether a box is open, which holds the loop, and whether the process is being ended, after
  // which none opens. Shared with the thread that hears the signal to end.
  struct Boxes {
    std::mutex mutex;
    bool open = false;
    std::atomic<bool> ending{false};  // set before the mutex is taken
  };
  Boxes boxes;

 private:
  void sayUnopened(SDL_Window* parent);
  // Shows a box through `show`, marked open meanwhile; false, showing none, once the process
  // is being ended.
  bool holdBox(const std::function<bool()>& show);

  std::deque<Alert> pending_;
  UrlOpener urls_;
};

}  // namespace plat
