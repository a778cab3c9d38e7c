// Font files by family name and text metrics, usable without any window or renderer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _TTF_Font;  // SDL_ttf's font; only the drawing code dereferences it

namespace plat {

/// Drawn size of a text in content units.
struct TextSize {
  double w = 0, h = 0;
};

/// A stretch of text drawn with one open font.
struct FontRun {
  _TTF_Font* font = nullptr;
  std::string text;
};

/// Maps family names to font files, opens fonts on demand and measures texts.
class FontLibrary {
 public:
  /// Font used for any family without a file of its own, and for glyphs a family lacks.
  static constexpr const char* kDefaultFallback =
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

  explicit FontLibrary(std::string fallbackFile = kDefaultFallback);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  /// Receives one line per font file that cannot be opened (default: standard error).
  void setWarning(std::function<void(const std::string&)> warn);
  /// Binds a family name to a font file.
  void registerFamily(const std::string& family, const std::string& file);
  /// The file a family is drawn with (the fallback when it has none).
  std::string fileFor(const std::string& family) const;
  /// Width and height of one line of UTF-8 text at `size` content units.
  TextSize measure(const std::string& family, double size, std::string_view utf8) const;
  /// Splits `utf8` into stretches that each draw in one font at `pixelSize`: the family's own
  /// font where it has the glyphs, else the fallback, else any other registered family, else a
  /// system sans face. Empty when no font at all can be opened.
  std::vector<FontRun> runs(const std::string& family, int pixelSize, std::string_view utf8) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
