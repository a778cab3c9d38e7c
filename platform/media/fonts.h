// Fonts opened with SDL_ttf: the window and the headless screenshots draw with them, and
// texts are measured with them even where nothing is drawn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts.h"

struct _TTF_Font;  // SDL_ttf's font; only the drawing code dereferences it

namespace plat {

/// A stretch of text drawn with one open font.
struct FontRun {
  _TTF_Font* font = nullptr;
  std::string text;
};

/// Opens the families' files on demand with SDL_ttf; usable without any window or renderer.
class TtfFontLibrary : public FontLibrary {
 public:
  explicit TtfFontLibrary(std::string fallbackFile = systemFontFile(SystemFont::ChineseFallback));
  ~TtfFontLibrary() override;

  /// Receives one line per font file that cannot be opened (default: standard error).
  void setWarning(std::function<void(const std::string&)> warn);
  TextSize measure(const std::string& family, double size, std::string_view utf8) const override;
  /// Splits `utf8` into stretches that each draw in one font at `pixelSize`: the family's own
  /// font where it has the glyphs, else the fallback, else any other registered family, else a
  /// system sans face. Empty when no font at all can be opened. The fonts stay open until
  /// later calls at other sizes close them.
  std::vector<FontRun> runs(const std::string& family, int pixelSize, std::string_view utf8) const;
  /// Whether a font file has a glyph of its own for a code point; false when it cannot open.
  bool hasGlyph(const std::string& file, char32_t cp) const;
  /// Faces open now, one per file and pixel size in use: each holds its file's tables.
  size_t openFaces() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
