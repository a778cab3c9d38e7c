/*
 * Turns a stage into a PNG through a software renderer that draws into a surface in memory, and
 * reads a PNG back as tightly packed RGBA bytes. Both directions report failure through their
 * return value, with SDL's last error text appended to the optional reason.
 */
#include "platform/headless/offscreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>

#include "platform/sdl/draw.h"

namespace plat {

bool renderToPng(const Stage& stage, const ImageResolver& images, const TtfFontLibrary& fonts,
                 int pixelW, int pixelH, const std::string& pngFile, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return false;
  };
  if (pixelW <= 0 || pixelH <= 0) {
    // Sets SDL's error text so that fail has one to append: 0 by 5 gives "bad picture size: size
    // 0x5".
    SDL_SetError("size %dx%d", pixelW, pixelH);
    return fail("bad picture size");
  }
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, pixelW, pixelH, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return fail("SDL_CreateRGBSurfaceWithFormat");
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    return fail("SDL_CreateSoftwareRenderer");
  }
  {
    // The renderer's textures must go before the renderer does.
    StageRenderer drawer(renderer, images, fonts);
    drawer.draw(stage, letterbox(stage.width(), stage.height(), pixelW, pixelH));
    SDL_RenderPresent(renderer);
  }
  // The pixels belong to the surface, not the renderer, so they can still be saved after this.
  SDL_DestroyRenderer(renderer);
  const bool saved = IMG_SavePNG(surface, pngFile.c_str()) == 0;
  SDL_FreeSurface(surface);
  return saved || fail("IMG_SavePNG");
}

}  // namespace plat

namespace plat {

std::optional<Picture> readPng(const std::string& pngFile, std::string* error) {
  SDL_Surface* loaded = IMG_Load(pngFile.c_str());
  // A failed load passes on as null, so the one check below covers both steps.
  SDL_Surface* s = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
  if (loaded) SDL_FreeSurface(loaded);
  if (!s) {
    if (error) *error = std::string("cannot read ") + pngFile + ": " + SDL_GetError();
    return std::nullopt;
  }
  Picture p;
  p.w = s->w;
  p.h = s->h;
  p.rgba.resize(static_cast<size_t>(p.w) * p.h * 4);
  for (int y = 0; y < p.h; ++y) {
    // Rows in the surface start pitch bytes apart, which can be more than w * 4, so each is copied
    // by itself.
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    std::copy(row, row + p.w * 4, p.rgba.begin() + static_cast<long>(y) * p.w * 4);
  }
  SDL_FreeSurface(s);
  return p;
}

}  // namespace plat
