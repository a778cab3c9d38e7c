// Software rendering of a stage to a PNG file: no window, no video subsystem.
#pragma once

#include <string>

#include "platform/display.h"

namespace plat {

class FontLibrary;
class ImageResolver;

/// Draws `stage` letterboxed into a pixelW x pixelH picture and writes it to `pngFile`.
/// Gives false (with a reason in `error` when asked) if the picture could not be made.
bool renderToPng(const Stage& stage, const ImageResolver& images, const FontLibrary& fonts,
                 int pixelW, int pixelH, const std::string& pngFile, std::string* error = nullptr);

}  // namespace plat
