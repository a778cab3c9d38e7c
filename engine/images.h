// Picks the "@2x"/"@4x" variant of an image for the screen's scale.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace plat {

/// Resolves image paths under an asset folder to the variant the content scale calls for.
class ImageResolver {
 public:
  using Warning = std::function<void(const std::string&)>;

  /// `scale` is device pixels per content unit; variants are used from the given thresholds.
  ImageResolver(std::string assetRoot, double scale, double suffix2xFrom = 1.5,
                double suffix4xFrom = 3);

  /// Path relative to the asset root of the file to draw for `file` ("images/a.png").
  const std::string& resolve(const std::string& file) const;
  /// Full path of the file to draw for `file`.
  std::string fullPath(const std::string& file) const;
  /// False when neither the plain file nor a variant exists; it is drawn as a placeholder.
  bool exists(const std::string& file) const;
  /// Receives one line per missing file, the first time it is asked for.
  void setWarning(Warning w) { warn_ = std::move(w); }

  const std::string& assetRoot() const { return root_; }
  double scale() const { return scale_; }

 private:
  struct Entry {
    std::string path;
    bool exists;
  };
  const Entry& lookup(const std::string& file) const;

  std::string root_;
  double scale_, from2x_, from4x_;
  Warning warn_;
  mutable std::unordered_map<std::string, Entry> cache_;
};

}  // namespace plat
