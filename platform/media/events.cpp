/*
 * Turns SDL events into calls on a sink: touches in content units, named keys, typed text, focus
 * and suspend. place() records the viewport, window size and pixel density that positions are
 * converted with, so it has to run before the first handle() and again when the window changes
 * size. The finger map and the mouse flag last from one event to the next, so a move or release is
 * passed on only after its press.
 */
#include "platform/media/events.h"

#include <SDL.h>

namespace plat {

const char* keyName(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
      return "back";
    case SDLK_p:
    case SDLK_SPACE:
      return "pause";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return (k.mod & KMOD_ALT) ? "fullscreen" : "enter";
    case SDLK_F11:
      return "fullscreen";
    default:
      return nullptr;
  }
}

void SdlInput::place(SDL_Window* window, SDL_Renderer* renderer, double contentW, double contentH) {
  int pixW, pixH;
  SDL_GetRendererOutputSize(renderer, &pixW, &pixH);
  vp_ = letterbox(contentW, contentH, pixW, pixH);
  SDL_GetWindowSize(window, &winW_, &winH_);
  // 1600 renderer pixels across an 800-point window give 2; a window without width gives 1 instead
  // of dividing by zero.
  dpi_ = winW_ > 0 ? double(pixW) / winW_ : 1;
}

void SdlInput::toContent(double x, double y, double& cx, double& cy) const {
  // Window points become pixels first, as the viewport's offset is in pixels: x 100 at density 2,
  // offset 40 and scale 4 gives (200 - 40) / 4 = 40.
  cx = (x * dpi_ - vp_.offsetX) / vp_.scale;
  cy = (y * dpi_ - vp_.offsetY) / vp_.scale;
}

SdlInput::Seen SdlInput::handle(const SDL_Event& e, Sink& sink) {
  double cx, cy;
  switch (e.type) {
    case SDL_QUIT:
      return Seen::Quit;
    // SDL makes mouse events from touches as well: a touch counts once, as its finger.
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL can also make touches from the mouse; they are dropped here because the mouse cases
      // report touch 0 themselves.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      auto f = fingers_.find(e.tfinger.fingerId);
      TouchPhase phase = TouchPhase::Moved;
      if (e.type == SDL_FINGERDOWN) {
        phase = TouchPhase::Began;
        // Touch ids are not reused once a finger lifts.
        if (f == fingers_.end()) f = fingers_.emplace(e.tfinger.fingerId, nextFinger_++).first;
      } else if (f == fingers_.end()) {
        break;  // a finger that went down before the window had it
      } else if (e.type == SDL_FINGERUP) {
        phase = TouchPhase::Ended;
      }
      // Copied out because the erase below invalidates f.
      const int id = f->second;
      if (phase == TouchPhase::Ended) fingers_.erase(f);
      // SDL gives finger positions as fractions of the window: 0.5 across 800 points is 400.
      toContent(e.tfinger.x * winW_, e.tfinger.y * winH_, cx, cy);
      sink.touch(phase, cx, cy, id);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
      mouseDown_ = true;
      toContent(e.button.x, e.button.y, cx, cy);
      sink.touch(TouchPhase::Began, cx, cy, 0);
      break;
    case SDL_MOUSEMOTION:
      if (!mouseDown_ || e.motion.which == SDL_TOUCH_MOUSEID) break;
      toContent(e.motion.x, e.motion.y, cx, cy);
      sink.touch(TouchPhase::Moved, cx, cy, 0);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_ || e.button.which == SDL_TOUCH_MOUSEID)
        break;
      mouseDown_ = false;
      toContent(e.button.x, e.button.y, cx, cy);
      sink.touch(TouchPhase::Ended, cx, cy, 0);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const char* name = keyName(e.key.keysym);
      if (e.key.keysym.sym == SDLK_BACKSPACE && sink.typing()) name = "erase";
      const bool down = e.type == SDL_KEYDOWN;
      // A held Backspace goes on erasing; no other key repeats.
      if (name && (!down || !e.key.repeat || std::string(name) == "erase")) sink.key(name, down);
      break;
    }
    case SDL_TEXTINPUT:
      if (sink.typing()) sink.text(e.text.text);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
        sink.systemEvent(SystemEvent::Suspend);
      else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
        sink.systemEvent(SystemEvent::Resume);
      // A window behind another one plays no game on its own; in the browser these come
      // from the page's blur and focus.
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        sink.focus(false);
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        sink.focus(true);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        return Seen::Uncovered;
      break;
    default:
      break;
  }
  return Seen::Input;
}

}  // namespace plat
