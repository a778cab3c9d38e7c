// What an SDL host keeps of an Over while it is shown: its own steps and its own renderer.
#pragma once

#include <SDL.h>

#include <memory>

#include "engine/stepper.h"
#include "platform/media/draw.h"
#include "platform/media/events.h"
#include "platform/over.h"

namespace plat {

class TtfFontLibrary;

class OverShown {
 public:
  OverShown(Over over, SDL_Renderer* renderer, const TtfFontLibrary& fonts);
  Platform& platform() { return *over_.platform; }
  void back() {
    if (over_.back) over_.back();
  }
  // The window was uncovered: the next draw shows the frame again.
  void uncovered() { shown_ = false; }
  // Takes the steps due by now; true once it is over.
  bool stepToNow();
  // Draws and presents a frame that changed, or one the window lost.
  void draw(SDL_Renderer* renderer, const Viewport& vp);
  // Whole milliseconds until its next step, rounded up.
  int untilNext() const;
  // It goes: its textures first, then done() is called.
  void finish();

 private:
  Over over_;
  std::unique_ptr<StageRenderer> renderer_;
  Stepper stepper_;
  Uint64 last_ = 0;
  bool shown_ = false;
};

// Only the back key reaches what is shown over the app; the app's comings and goings (focus,
// suspend, resume) are still its own, and go to `app`.
class OverSink : public SdlInput::Sink {
 public:
  OverSink(OverShown& over, SdlInput::Sink& app) : over_(over), app_(app) {}
  void touch(TouchPhase, double, double, int) override {}
  void key(const char* name, bool down) override;
  void focus(bool gained) override { app_.focus(gained); }
  void systemEvent(SystemEvent e) override { app_.systemEvent(e); }

 private:
  OverShown& over_;
  SdlInput::Sink& app_;
};

}  // namespace plat
