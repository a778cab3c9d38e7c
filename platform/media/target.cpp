/*
 * Makes a memory surface or a hidden window to draw in, and reads the result back. Both factories
 * return an object even on failure, so callers check ok() before drawing. A frame is cleared,
 * drawn, read with pixels() if wanted and then presented, because a window's back buffer is not
 * dependable after presenting.
 */
#include "platform/media/target.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace plat {

std::unique_ptr<DrawTarget> DrawTarget::offscreen(int w, int h) {
  std::unique_ptr<DrawTarget> t(new DrawTarget);
  t->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (t->surface_) t->renderer_ = SDL_CreateSoftwareRenderer(t->surface_);
  return t;
}

std::unique_ptr<DrawTarget> DrawTarget::window(int w, int h, std::string& why, bool software) {
  std::unique_ptr<DrawTarget> t(new DrawTarget);
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = std::string("no display: ") + SDL_GetError() + " (run under xvfb-run)";
    return t;
  }
  t->window_ = SDL_CreateWindow("frames", 0, 0, w, h, SDL_WINDOW_HIDDEN);
  const Uint32 kind = software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
  if (t->window_) t->renderer_ = SDL_CreateRenderer(t->window_, -1, kind);
  // Covers a failed window as well, since renderer_ is then still null.
  if (!t->renderer_) why = std::string("no renderer: ") + SDL_GetError();
  return t;
}

DrawTarget::~DrawTarget() {
  // The renderer draws into the window or surface, so it goes before them.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (surface_) SDL_FreeSurface(surface_);
}

void DrawTarget::clear(Color c) {
  auto channel = [](double v) { return Uint8(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
  SDL_RenderClear(renderer_);
}

void DrawTarget::present() {
  if (window_) SDL_RenderPresent(renderer_);
}

bool DrawTarget::accelerated() const {
  // Asks the renderer what it is instead of trusting the kind requested.
  SDL_RendererInfo info{};
  return renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
         (info.flags & SDL_RENDERER_ACCELERATED);
}

std::vector<std::uint8_t> DrawTarget::pixels() const {
  int w = 0, h = 0;
  if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return {};
  std::vector<std::uint8_t> rgba(size_t(w) * h * 4);
  // The null rectangle means the whole target. SDL converts to RGBA32 here, so the ARGB8888
  // surface and a window give the same byte order.
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0)
    return {};
  return rgba;
}

}  // namespace plat
