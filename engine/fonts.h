// Font families by name and text metrics; the backend opens the font files.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

/// The system's fonts the game draws with beside its own.
enum class SystemFont {
  ChineseFallback,  // Droid Sans Fallback: Chinese texts, and glyphs a family lacks
  Sans,             // a plain sans face, last resort for Latin glyphs the fallback lacks
};

/// Where the system keeps a font: the one place that knows the font packages' paths.
std::string systemFontFile(SystemFont font);

/// Drawn size of a text in content units.
struct TextSize {
  double w = 0, h = 0;
};

/// Maps family names to font files and measures texts; what display code lays texts out with.
/// The backend supplies the measuring, over whatever font engine it draws with.
class FontLibrary {
 public:
  /// `fallbackFile` is used for any family without a file of its own, and for glyphs a family
  /// lacks.
  explicit FontLibrary(std::string fallbackFile = systemFontFile(SystemFont::ChineseFallback))
      : fallback_(std::move(fallbackFile)) {}
  virtual ~FontLibrary() = default;
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  /// Binds a family name to a font file.
  void registerFamily(const std::string& family, const std::string& file);
  /// The file a family is drawn with (the fallback when it has none).
  std::string fileFor(const std::string& family) const;
  /// Width and height of one line of UTF-8 text at `size` content units.
  virtual TextSize measure(const std::string& family, double size, std::string_view utf8) const = 0;

 protected:
  const std::string& fallback() const { return fallback_; }
  /// Every registered file, in the order of registration.
  const std::vector<std::string>& registered() const { return registered_; }

 private:
  std::string fallback_;
  std::unordered_map<std::string, std::string> families_;
  std::vector<std::string> registered_;
};

}  // namespace plat
