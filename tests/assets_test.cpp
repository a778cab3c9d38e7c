// The generated images: every file a theme names, at every scale the display may pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "content/themes.h"
#include "game/upgrades.h"

namespace vexil::testing {
namespace {

// The sizes mean something only while ok is true; a default-made header is what a failed read
// returns.
struct PngHeader {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Reads the size from a PNG's leading IHDR chunk.
PngHeader readPngHeader(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char b[24] = {};
  // The 24 bytes cover the signature (8), the chunk length (4), the type IHDR (4), the width (4)
  // and the height (4). A missing file or one shorter than that fails here.
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return {};
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(kSignature, kSignature + 8, b) || std::string(b + 12, b + 16) != "IHDR") {
    return {};
  }
  // PNG numbers are big-endian: bytes 0, 0, 1, 64 make 256 + 64 = 320. Each byte is widened to
  // unsigned before the shift, so a high top byte cannot reach a sign bit.
  auto be32 = [&](int at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 |
           uint32_t{b[at + 3]};
  };
  return {true, be32(16), be32(20)};
}

TEST(Assets, EveryNamedImageHasItsTwoAndFourTimesCopies) {
  std::set<std::string> bases = {"images/blank"};
  for (const ThemeRow& row : themeRows())
    for (bool highContrast : {false, true})
      for (const Theme& theme : {readTheme(row, highContrast)}) {
        std::vector<std::string> files = theme.images();
        for (const std::string& file : rowPictures(theme)) files.push_back(file);
        // The extension is cut by length alone, so each name has to end in .png: "images/a.png"
        // gives "images/a".
        for (const std::string& file : files)
          bases.insert(file.substr(0, file.size() - std::string_view(".png").size()));
      }
  const std::filesystem::path root = VEXIL_ASSET_DIR;
  struct Variant {
    const char* suffix;
    uint32_t factor;
  };
  for (const std::string& base : bases) {
    // The plain picture comes first in the list because the copies are measured against it.
    // Without it they are still checked for being PNGs, but not for size.
    PngHeader one;
    for (const Variant& v : {Variant{"", 1}, Variant{"@2x", 2}, Variant{"@4x", 4}}) {
      const std::string name = base + v.suffix + ".png";
      const PngHeader h = readPngHeader(root / name);
      if (!h.ok) {
        ADD_FAILURE() << "expected a PNG at " << (root / name) << ", found none";
        continue;
      }
      if (v.factor == 1) one = h;
      if (!one.ok) continue;
      EXPECT_TRUE(h.width > 0 && h.width == one.width * v.factor &&
                  h.height == one.height * v.factor)
          << name << ": expected " << one.width * v.factor << " x " << one.height * v.factor
          << " (a nonempty picture at " << v.factor << " times the plain size), got " << h.width
          << " x " << h.height;
    }
  }
}

}  // namespace
}  // namespace vexil::testing
