// Software rendering of a stage to a PNG file: no window, no video subsystem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/display.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace plat {

class ImageResolver;
class TtfFontLibrary;

/// Draws `stage` letterboxed into a pixelW x pixelH picture and writes it to `pngFile`.
/// Gives false (with a reason in `error` when asked) if the picture could not be made.
bool renderToPng(const Stage& stage, const ImageResolver& images, const TtfFontLibrary& fonts,
                 int pixelW, int pixelH, const std::string& pngFile, std::string* error = nullptr);

/// One pixel's 8-bit channels.
struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

/// A picture read back: w x h pixels of four bytes (r, g, b, a), row after row.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  Rgba at(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

/// Reads a PNG file, such as a screenshot; none (with a reason in `error` when asked) if it
/// cannot be read.
std::optional<Picture> readPng(const std::string& pngFile, std::string* error = nullptr);

/// Writes a picture as a PNG file, its see-through pixels kept; false if it cannot.
bool writePng(const Picture& picture, const std::string& pngFile);

/// A software picture of w x h pixels to draw on directly: a stage through a StageRenderer
/// on renderer(), or plain triangles; then read back.
class Canvas {
 public:
  Canvas(int w, int h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }
  void clear(Color c);
  /// Blends triangles over the picture: three corners each, one colour per corner.
  void fillTriangles(const std::vector<Point>& corners, const std::vector<Rgba>& colours);
  Picture picture() const;

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace plat
