/*
 * Keeps a map from family names to font files, answers lookups with a fallback file, and lists
 * each registered file just once.
 */
#include "platform/fonts.h"

#include <algorithm>

namespace plat {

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
