/*
 * Draws with SDL's software renderer into memory surfaces and moves pictures between surfaces, PNG
 * files and byte vectors. renderToPng() makes and frees its surface within one call, while Canvas
 * keeps one for repeated drawing until picture() copies it out. The surfaces are RGBA32, whose
 * bytes lie in r, g, b, a order on any machine, matching Picture.
 */
#include "platform/media/offscreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/media/draw.h"

namespace plat {

bool renderToPng(const Stage& stage, const ImageResolver& images, const TtfFontLibrary& fonts,
                 int pixelW, int pixelH, const std::string& pngFile, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return false;
  };
  if (pixelW <= 0 || pixelH <= 0) {
    // No SDL call has failed yet, so the error text that fail() appends is set by hand.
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
    // Drawing may still be queued in the renderer; presenting flushes it into the surface before
    // the save reads it.
    SDL_RenderPresent(renderer);
  }
  SDL_DestroyRenderer(renderer);
  const bool saved = IMG_SavePNG(surface, pngFile.c_str()) == 0;
  SDL_FreeSurface(surface);
  return saved || fail("IMG_SavePNG");
}

}  // namespace plat

namespace plat {

std::optional<Picture> readPng(const std::string& pngFile, std::string* error) {
  SDL_Surface* loaded = IMG_Load(pngFile.c_str());
  // PNGs may load as palette, grey or without alpha; converting gives the four bytes a pixel that
  // the copy below relies on. A failed load and a failed conversion both leave s null.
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
    // Rows are pitch bytes apart, which can be more than w * 4, so they are copied one by one to
    // leave padding behind.
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    std::copy(row, row + p.w * 4, p.rgba.begin() + static_cast<long>(y) * p.w * 4);
  }
  SDL_FreeSurface(s);
  return p;
}

bool writePng(const Picture& picture, const std::string& pngFile) {
  // The surface borrows the picture's bytes rather than copying them, hence the const_cast; saving
  // only reads them. Rows are packed, so 10 pixels make a pitch of 40.
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()), picture.w,
                                         picture.h, 32, picture.w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  const bool saved = IMG_SavePNG(s, pngFile.c_str()) == 0;
  SDL_FreeSurface(s);
  return saved;
}

Canvas::Canvas(int w, int h) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  // If either step fails renderer_ stays null, which callers can see through renderer().
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
}

Canvas::~Canvas() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void Canvas::clear(Color c) {
  // Clamping comes before the narrowing: 0.5 becomes 128, while an unclamped 1.2 would be 306 and
  // wrap to 50.
  auto channel = [](double v) { return Uint8(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
  SDL_RenderClear(renderer_);
}

void Canvas::fillTriangles(const std::vector<Point>& corners, const std::vector<Rgba>& colours) {
  std::vector<SDL_Vertex> v;
  for (size_t i = 0; i < corners.size() && i < colours.size(); ++i) {
    const Rgba& c = colours[i];
    v.push_back({{float(corners[i].x), float(corners[i].y)},
                 {Uint8(c.r), Uint8(c.g), Uint8(c.b), Uint8(c.a)},
                 {0, 0}});
  }
  // Without a texture, SDL_RenderGeometry takes its blending from the renderer's draw mode.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // Rounds down to whole triangles: 7 vertices draw as 6.
  SDL_RenderGeometry(renderer_, nullptr, v.data(), int(v.size() / 3 * 3), nullptr, 0);
}

Picture Canvas::picture() const {
  // Flushes queued drawing, since the pixels are read straight from the surface's memory.
  SDL_RenderPresent(renderer_);
  Picture p;
  if (!surface_) return p;
  p.w = surface_->w, p.h = surface_->h;
  p.rgba.resize(size_t(p.w) * p.h * 4);
  for (int y = 0; y < p.h; ++y)
    std::memcpy(&p.rgba[size_t(y) * p.w * 4],
                static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch, size_t(p.w) * 4);
  return p;
}

}  // namespace plat
