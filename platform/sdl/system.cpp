#include "platform/sdl/system.h"

#include <SDL.h>

#include <chrono>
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

void WindowSystem::showPendingAlerts(SDL_Window* parent) {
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
      // The thread ending the process may hold the mutex and come here itself: it shows none.
      if (boxes.ending) return;
      {
        std::lock_guard lock(boxes.mutex);
        if (boxes.ending) return;
        boxes.open = true;
      }
      const bool shown = boxOpen(box, answer);
      std::lock_guard lock(boxes.mutex);
      boxes.open = false;
      // No box could be shown (or it was closed): take the last button, the usual "cancel".
      if (!shown || answer < 1) answer = static_cast<int>(a.buttons.size());
    }
    if (answer >= 1 && onAnswered) onAnswered(answer);
    if (a.onAnswer && answer >= 1) a.onAnswer(answer);
  }
}

}  // namespace plat
