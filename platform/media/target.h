// Somewhere to draw frames for measuring them, without the window host's loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/display.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace plat {

/// An offscreen picture drawn by software, or a hidden window with an accelerated renderer.
class DrawTarget {
 public:
  /// An offscreen picture of w x h pixels.
  static std::unique_ptr<DrawTarget> offscreen(int w, int h);
  /// A hidden window of w x h pixels; not ok(), with the reason in why, where there is no
  /// display or no accelerated renderer. With `software`, SDL's software renderer, the one
  /// the window falls back to.
  static std::unique_ptr<DrawTarget> window(int w, int h, std::string& why, bool software = false);
  ~DrawTarget();
  DrawTarget(const DrawTarget&) = delete;
  DrawTarget& operator=(const DrawTarget&) = delete;

  bool ok() const { return renderer_ != nullptr; }
  /// What a StageRenderer draws with.
  SDL_Renderer* renderer() const { return renderer_; }
  /// Fills the whole target with one colour.
  void clear(Color c);
  /// Shows what was drawn in the window; offscreen there is nothing to show.
  void present();
  /// True when the renderer draws on the GPU (or Mesa's stand-in for one).
  bool accelerated() const;
  /// What was drawn since the last present, read back: four bytes (r, g, b, a) a pixel, row
  /// after row; empty if it cannot be read.
  std::vector<std::uint8_t> pixels() const;

 private:
  DrawTarget() = default;
  SDL_Surface* surface_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace plat
