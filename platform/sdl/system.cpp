#include "platform/sdl/system.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace plat {

namespace {

// The box, and the player's answer. For the tests of ending the app: a box given
// VEXIL_TEST_BOX_STAYS stays open for good, as one nobody answers.
bool boxOpen(const SDL_MessageBoxData& box, int& answer) {
  if (const char* stays = std::getenv("VEXIL_TEST_BOX_STAYS"); stays && *stays) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return SDL_ShowMessageBox(&box, &answer) == 0;
}

}  // namespace

#ifdef __linux__
void WindowSystem::openUrl(const std::string& url) {
  if (trace()) trace()->emit("url", {{"url", url}});
  if (!openable(url)) {
    std::fprintf(stderr, "url: cannot open %s\n", url.c_str());
    return;
  }
  urls_.open(url);
}
#endif

bool WindowSystem::holdBox(const std::function<bool()>& show) {
  // The thread ending the process may hold the mutex and come here itself: it shows none.
  if (boxes.ending) return false;
  {
    std::lock_guard lock(boxes.mutex);
    if (boxes.ending) return false;
    boxes.open = true;
  }
  show();
  std::lock_guard lock(boxes.mutex);
  boxes.open = false;
  return true;
}

void WindowSystem::sayUnopened(SDL_Window* parent) {
  for (const std::string& url : urls_.failed()) {
    std::fprintf(stderr, "url: cannot open %s\n", url.c_str());
    // The platform's own word, not one of the game's alerts: a recording has no answer for it.
    if (replaying) continue;
    const std::string message = "No web browser could open this address:\n" + url;
    if (!holdBox([&] {
          return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Cannot open the page",
                                          message.c_str(), parent) == 0;
        }))
      return;
  }
}

void WindowSystem::showPendingAlerts(SDL_Window* parent) {
  sayUnopened(parent);
  while (!pending_.empty()) {
    if (replaying && replayAnswers.empty()) return;
    Alert a = std::move(pending_.front());
    pending_.pop_front();
    if (trace())
      trace()->emit("alert", {{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < a.buttons.size(); ++i) {
      // SDL lists buttons right to left on some systems; the ids keep our numbering.
      buttons.push_back({0, static_cast<int>(i + 1), a.buttons[i].c_str()});
    }
    SDL_MessageBoxData box{
        SDL_MESSAGEBOX_INFORMATION,       parent,         a.title.c_str(), a.message.c_str(),
        static_cast<int>(buttons.size()), buttons.data(), nullptr};
    int answer = 0;
    if (replaying) {
      answer = replayAnswers.front();
      replayAnswers.pop_front();
    } else {
      bool shown = false;
      if (!holdBox([&] { return shown = boxOpen(box, answer); })) return;
      // No box could be shown (or it was closed): take the last button, the usual "cancel".
      if (!shown || answer < 1) answer = static_cast<int>(a.buttons.size());
    }
    if (answer >= 1 && onAnswered) onAnswered(answer);
    if (a.onAnswer && answer >= 1) a.onAnswer(answer);
  }
}

}  // namespace plat
