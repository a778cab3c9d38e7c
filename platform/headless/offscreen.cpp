#include "platform/headless/offscreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "platform/sdl/draw.h"

namespace plat {

bool renderToPng(const Stage& stage, const ImageResolver& images, const FontLibrary& fonts,
                 int pixelW, int pixelH, const std::string& pngFile, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return false;
  };
  if (pixelW <= 0 || pixelH <= 0) {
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
  SDL_DestroyRenderer(renderer);
  const bool saved = IMG_SavePNG(surface, pngFile.c_str()) == 0;
  SDL_FreeSurface(surface);
  return saved || fail("IMG_SavePNG");
}

}  // namespace plat
