// SDL's input as the platform's, for every backend that gets its events from SDL: fingers by
// their own ids, the mouse as touch 0, the game's keys by name, the window's comings and goings.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/input.h"
#include "platform/media/draw.h"
#include "platform/platform.h"

union SDL_Event;
struct SDL_Keysym;
struct SDL_Renderer;
struct SDL_Window;

namespace plat {

// The game's name of a key, or null for one it does not use.
const char* keyName(const SDL_Keysym& k);

// Turns SDL events into touches, keys, focus and suspends, in content units.
class SdlInput {
 public:
  // Where the input goes; a backend may record it on the way.
  struct Sink {
    virtual ~Sink() = default;
    virtual void touch(TouchPhase phase, double x, double y, int id) = 0;
    virtual void key(const char* name, bool down) = 0;
    virtual void focus(bool gained) = 0;
    virtual void systemEvent(SystemEvent e) = 0;
    // Text the player typed, as UTF-8, and whether the app takes it now: then Backspace is
    // the "erase" key rather than "back".
    virtual void text(const std::string&) {}
    virtual bool typing() const { return false; }
  };
  // What an event means to the loop beyond its input.
  enum class Seen { Input, Quit, Uncovered };

  // Measures the window for this round: where content lands in its pixels.
  void place(SDL_Window* window, SDL_Renderer* renderer, double contentW, double contentH);
  const Viewport& viewport() const { return vp_; }
  // Renderer pixels per window point.
  double dpi() const { return dpi_; }

  Seen handle(const SDL_Event& e, Sink& sink);

 private:
  void toContent(double x, double y, double& cx, double& cy) const;

  Viewport vp_;
  double dpi_ = 1;
  int winW_ = 0, winH_ = 0;
  bool mouseDown_ = false;
  // Each finger down, by SDL's id, as the platform's touch id; the mouse is touch 0.
  std::map<std::int64_t, int> fingers_;
  int nextFinger_ = 1;
};

}  // namespace plat
