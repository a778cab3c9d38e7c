#include "engine/fonts.h"

#include <algorithm>

namespace plat {

std::string systemFontFile(SystemFont font) {
  // Debian's fonts-droid-fallback and fonts-dejavu-core; the page packs the first at the same
  // path (cmake/web.cmake).
  switch (font) {
    case SystemFont::ChineseFallback:
      return "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
    case SystemFont::Sans:
      break;
  }
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

void FontLibrary::registerFamily(const std::string& family, const std::string& file) {
  families_[family] = file;
  if (std::find(registered_.begin(), registered_.end(), file) == registered_.end())
    registered_.push_back(file);
}

std::string FontLibrary::fileFor(const std::string& family) const {
  auto it = families_.find(family);
  return it != families_.end() ? it->second : fallback_;
}

}  // namespace plat
