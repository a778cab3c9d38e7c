#include "platform/media/fonts.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace plat {

namespace {

// Texts are measured at this many pixels per content unit, so widths keep sub-unit detail
// whatever the screen's scale.
constexpr int kMeasureScale = 4;

// Sizes kept open per font file: a screen's texts come in a handful of sizes, each measured
// at one scale and drawn at another, and fitted labels add a few.
constexpr size_t kSizesKept = 8;

// Last resort for Latin glyphs when no registered font has them (the CJK fallback has none).
const std::string kSystemSans = systemFontFile(SystemFont::Sans);

// Decodes UTF-8 leniently: a broken sequence yields U+FFFD and moves on one byte.
bool nextCodepoint(std::string_view s, size_t& i, Uint32& cp) {
  if (i >= s.size()) return false;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
  if (extra < 0 || i + size_t(extra) >= s.size()) {
    cp = 0xFFFD;
    ++i;
    return true;
  }
  cp = extra == 0 ? c : c & (0x3F >> extra);
  for (size_t k = 1; k <= size_t(extra); ++k) {
    const unsigned char n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) {
      cp = 0xFFFD;
      ++i;
      return true;
    }
    cp = (cp << 6) | (n & 0x3F);
  }
  i += size_t(extra) + 1;
  return true;
}

}  // namespace

struct TtfFontLibrary::Impl {
  bool ttfReady = false;
  // A face per file and pixel size, the most recently used first: one face set to another
  // size empties its glyph cache, and texts of mixed sizes then load every glyph again. Only
  // a few sizes a file are kept, since each face holds the file's tables again (50 to 200 KB).
  struct Face {
    int px;
    TTF_Font* font;
  };
  std::map<std::string, std::vector<Face>, std::less<>> open;
  // Files that never opened: they are not tried again every frame.
  std::set<std::string, std::less<>> failed;
  std::function<void(const std::string&)> warn;

  ~Impl() {
    for (auto& [file, faces] : open) {
      for (const Face& f : faces) TTF_CloseFont(f.font);
    }
  }

  TTF_Font* get(const std::string& file, int px) {
    if (!ttfReady || px <= 0 || failed.count(file)) return nullptr;
    std::vector<Face>& faces = open[file];
    for (size_t i = 0; i < faces.size(); ++i) {
      if (faces[i].px != px) continue;
      std::rotate(faces.begin(), faces.begin() + long(i), faces.begin() + long(i) + 1);
      return faces.front().font;
    }
    TTF_Font* f = TTF_OpenFont(file.c_str(), px);
    if (!f) {
      // A file that opened at other sizes is there; only one never opened is given up.
      if (faces.empty()) {
        failed.insert(file);
        if (file != kSystemSans) {
          const std::string line = "font: cannot open " + file + ": " + TTF_GetError();
          if (warn) {
            warn(line);
          } else {
            std::fprintf(stderr, "%s\n", line.c_str());
          }
        }
      }
      return nullptr;
    }
    if (faces.size() >= kSizesKept) {
      TTF_CloseFont(faces.back().font);
      faces.pop_back();
    }
    faces.insert(faces.begin(), {px, f});
    return f;
  }
};

TtfFontLibrary::TtfFontLibrary(std::string fallbackFile)
    : FontLibrary(std::move(fallbackFile)), impl_(std::make_unique<Impl>()) {
  impl_->ttfReady = TTF_Init() == 0;
  if (!impl_->ttfReady) std::fprintf(stderr, "font: TTF_Init failed: %s\n", TTF_GetError());
}

TtfFontLibrary::~TtfFontLibrary() {
  const bool ready = impl_->ttfReady;
  impl_.reset();  // the faces close before the library does
  if (ready) TTF_Quit();
}

bool TtfFontLibrary::hasGlyph(const std::string& file, char32_t cp) const {
  // Any size answers; a face already open spares opening one.
  const auto it = impl_->open.find(file);
  TTF_Font* f = it != impl_->open.end() && !it->second.empty() ? it->second.front().font
                                                               : impl_->get(file, 16);
  return f && TTF_GlyphIsProvided32(f, cp);
}

size_t TtfFontLibrary::openFaces() const {
  size_t n = 0;
  for (const auto& [file, faces] : impl_->open) n += faces.size();
  return n;
}

void TtfFontLibrary::setWarning(std::function<void(const std::string&)> warn) {
  impl_->warn = std::move(warn);
}

std::vector<FontRun> TtfFontLibrary::runs(const std::string& family, int pixelSize,
                                          std::string_view utf8) const {
  std::vector<std::string> files{fileFor(family), fallback()};
  files.insert(files.end(), registered().begin(), registered().end());
  files.push_back(kSystemSans);
  // Each file is opened at this size only once a glyph is looked for in it: a text its own
  // font covers opens no other.
  std::vector<TTF_Font*> fonts(files.size(), nullptr);
  std::vector<bool> tried(files.size(), false);
  auto font = [&](size_t k) {
    if (!tried[k]) {
      tried[k] = true;
      const bool again =
          std::find(files.begin(), files.begin() + long(k), files[k]) != files.begin() + long(k);
      if (!again) fonts[k] = impl_->get(files[k], pixelSize);
    }
    return fonts[k];
  };
  TTF_Font* first = nullptr;
  for (size_t k = 0; k < files.size() && !first; ++k) first = font(k);
  std::vector<FontRun> out;
  if (!first) return out;
  size_t i = 0;
  Uint32 cp = 0;
  while (i < utf8.size()) {
    const size_t from = i;
    nextCodepoint(utf8, i, cp);
    TTF_Font* pick = nullptr;
    // Spaces and controls stay with the run they are in.
    if (cp <= 0x20 && !out.empty()) {
      pick = out.back().font;
    } else {
      for (size_t k = 0; k < files.size() && !pick; ++k) {
        TTF_Font* f = font(k);
        if (f && TTF_GlyphIsProvided32(f, cp)) pick = f;
      }
      if (!pick) pick = first;  // nobody has it: the family's own missing-glyph box
    }
    if (out.empty() || out.back().font != pick) out.push_back({pick, {}});
    out.back().text.append(utf8.substr(from, i - from));
  }
  if (out.empty()) out.push_back({first, {}});
  return out;
}

TextSize TtfFontLibrary::measure(const std::string& family, double size,
                                 std::string_view utf8) const {
  const int px = int(std::lround(size * kMeasureScale));
  const std::vector<FontRun> parts = runs(family, px, utf8);
  if (parts.empty()) {
    size_t glyphs = 0;
    Uint32 cp = 0;
    for (size_t i = 0; nextCodepoint(utf8, i, cp);) ++glyphs;
    return {0.55 * size * double(glyphs), 1.2 * size};  // no font at all: a rough estimate
  }
  int w = 0, h = 0;
  for (const FontRun& r : parts) {
    int rw = 0, rh = TTF_FontHeight(r.font);
    if (!r.text.empty() && TTF_SizeUTF8(r.font, r.text.c_str(), &rw, &rh) != 0) rw = 0;
    w += rw;
    h = std::max(h, rh);
  }
  return {double(w) / kMeasureScale, double(h) / kMeasureScale};
}

}  // namespace plat
