/*
 * Turns an image name into the best file on disk for the screen's scale. Each query goes through
 * one cached lookup, so the disk is probed once per name and a file that turns up later is not
 * noticed.
 */
#include "engine/images.h"

#include <filesystem>

namespace plat {

namespace {

std::string withSuffix(const std::string& file, const char* suffix) {
  const auto slash = file.find_last_of('/');
  const auto dot = file.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return file + suffix;
  }
  return file.substr(0, dot) + suffix + file.substr(dot);
}

}  // namespace

ImageResolver::ImageResolver(std::string assetRoot, double scale, double suffix2xFrom,
                             double suffix4xFrom)
    : root_(std::move(assetRoot)), scale_(scale), from2x_(suffix2xFrom), from4x_(suffix4xFrom) {}

const ImageResolver::Entry& ImageResolver::lookup(const std::string& file) const {
  if (auto it = cache_.find(file); it != cache_.end()) return it->second;
  const std::filesystem::path root(root_);
  auto present = [&](const std::string& rel) {
    std::error_code ec;
    return std::filesystem::is_regular_file(root / rel, ec);
  };
  Entry e{file, false};
  // With the default thresholds, scale 3 tries @4x, then @2x, then the plain name; scale 2 skips
  // @4x.
  if (scale_ >= from4x_ && present(withSuffix(file, "@4x"))) {
    e = {withSuffix(file, "@4x"), true};
  } else if (scale_ >= from2x_ && present(withSuffix(file, "@2x"))) {
    e = {withSuffix(file, "@2x"), true};
  } else {
    e.exists = present(file);
  }
  if (!e.exists && warn_) warn_("image not found: " + file);
  return cache_.emplace(file, std::move(e)).first->second;
}

const std::string& ImageResolver::resolve(const std::string& file) const {
  return lookup(file).path;
}

std::string ImageResolver::fullPath(const std::string& file) const {
  return (std::filesystem::path(root_) / lookup(file).path).string();
}

bool ImageResolver::exists(const std::string& file) const {
  return lookup(file).exists;
}

}  // namespace plat
