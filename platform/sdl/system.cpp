#include "platform/sdl/system.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

namespace plat {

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

void WindowSystem::sayUnopened(SDL_Window* parent) {
  for (const std::string& url : urls_.failed()) {
    std::fprintf(stderr, "url: cannot open %s\n", url.c_str());
    // The platform's own word, not one of the game's alerts: a recording has no answer for it.
    if (replaying) continue;
    const std::string message = "No web browser could open this address:\n" + url;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Cannot open the page", message.c_str(),
                             parent);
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
    } else if (SDL_ShowMessageBox(&box, &answer) != 0 || answer < 1) {
      // No box could be shown (or it was closed): take the last button, the usual "cancel".
      answer = static_cast<int>(a.buttons.size());
    }
    if (answer >= 1 && onAnswered) onAnswered(answer);
    if (a.onAnswer && answer >= 1) a.onAnswer(answer);
  }
}

}  // namespace plat
