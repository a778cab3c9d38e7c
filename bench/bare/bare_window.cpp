// The least a window can do: start SDL as the game does, open a window of the game's kind,
// make an accelerated renderer, clear and present. The start bench times it beside the
// game, as the floor no game on this machine's SDL and GL driver starts under. With
// `--stay` it goes on presenting until it is ended, and with `--picture` it also copies one
// small picture each frame, the least that has the GL driver build a texture's drawing, for
// the memory bench.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool stay = false, picture = false;
  for (int i = 1; i < argc; ++i) {
    stay = stay || std::strcmp(argv[i], "--stay") == 0;
    picture = picture || std::strcmp(argv[i], "--picture") == 0;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return 1;
  // As big as the game's window: nine tenths of the screen's height, at the phone's shape.
  SDL_Rect usable{0, 0, 1280, 800};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int h = std::max(480, int(usable.h * 0.9)), w = int(std::lround(h * 320.0 / 568));
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
             : nullptr;
  if (!renderer) return 1;
  SDL_Texture* texture = nullptr;
  if (picture) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return 1;
    SDL_FillRect(s, nullptr, 0x80c03020);
    texture = SDL_CreateTextureFromSurface(renderer, s);
    SDL_FreeSurface(s);
    if (!texture) return 1;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  for (bool first = true, running = true; running; first = false) {
    SDL_SetRenderDrawColor(renderer, 245, 245, 245, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect at{40, 40, 64, 64};
    if (texture) SDL_RenderCopy(renderer, texture, nullptr, &at);
    SDL_RenderPresent(renderer);
    if (first) {
      std::puts("first frame");
      std::fflush(stdout);
    }
    running = stay;
    for (SDL_Event e; SDL_PollEvent(&e);) running = running && e.type != SDL_QUIT;
    if (running) SDL_Delay(16);
  }
  if (texture) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
