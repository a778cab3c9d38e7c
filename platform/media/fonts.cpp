#include "platform/media/fonts.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>

namespace plat {

namespace {

// Texts are measured at this many pixels per content unit, so widths keep sub-unit detail
// whatever the screen's scale.
constexpr int kMeasureScale = 4;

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
  // One open font per file, set to the size asked for before each use: a face opened per
  // size held its tables again each time (a few hundred KB for the CJK fallback).
  std::map<std::string, TTF_Font*> open;
  std::unordered_map<std::string, bool> warned;
  std::function<void(const std::string&)> warn;

  TTF_Font* get(const std::string& file, int px) {
    if (!ttfReady || px <= 0) return nullptr;
    auto it = open.find(file);
    if (it == open.end()) {
      TTF_Font* f = TTF_OpenFont(file.c_str(), px);
      if (!f && file != kSystemSans && !warned[file]) {
        warned[file] = true;
        const std::string line = "font: cannot open " + file + ": " + TTF_GetError();
        if (warn) {
          warn(line);
        } else {
          std::fprintf(stderr, "%s\n", line.c_str());
        }
      }
      // A failure is remembered too, so it is not retried every frame.
      it = open.emplace(file, f).first;
      sizes[f] = px;
    }
    TTF_Font* f = it->second;
    if (f && sizes[f] != px && TTF_SetFontSize(f, px) == 0) sizes[f] = px;
    return f && sizes[f] == px ? f : nullptr;
  }
  std::unordered_map<TTF_Font*, int> sizes;

  std::vector<TTF_Font*> chain(const std::string& own, const std::string& fallback,
                               const std::vector<std::string>& registered, int px) {
    std::vector<std::string> files{own, fallback};
    files.insert(files.end(), registered.begin(), registered.end());
    files.push_back(kSystemSans);
    std::vector<TTF_Font*> fonts;
    for (size_t i = 0; i < files.size(); ++i) {
      if (std::find(files.begin(), files.begin() + long(i), files[i]) != files.begin() + long(i)) {
        continue;
      }
      if (TTF_Font* f = get(files[i], px)) fonts.push_back(f);
    }
    return fonts;
  }
};

TtfFontLibrary::TtfFontLibrary(std::string fallbackFile)
    : FontLibrary(std::move(fallbackFile)), impl_(std::make_unique<Impl>()) {
  impl_->ttfReady = TTF_Init() == 0;
  if (!impl_->ttfReady) std::fprintf(stderr, "font: TTF_Init failed: %s\n", TTF_GetError());
}

TtfFontLibrary::~TtfFontLibrary() {
  for (auto& [file, f] : impl_->open) {
    if (f) TTF_CloseFont(f);
  }
  if (impl_->ttfReady) TTF_Quit();
}

void TtfFontLibrary::setWarning(std::function<void(const std::string&)> warn) {
  impl_->warn = std::move(warn);
}

std::vector<FontRun> TtfFontLibrary::runs(const std::string& family, int pixelSize,
                                          std::string_view utf8) const {
  const std::vector<TTF_Font*> fonts =
      impl_->chain(fileFor(family), fallback(), registered(), pixelSize);
  std::vector<FontRun> out;
  if (fonts.empty()) return out;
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
      for (TTF_Font* f : fonts) {
        if (TTF_GlyphIsProvided32(f, cp)) {
          pick = f;
          break;
        }
      }
      if (!pick) pick = fonts.front();  // nobody has it: the family's own missing-glyph box
    }
    if (out.empty() || out.back().font != pick) out.push_back({pick, {}});
    out.back().text.append(utf8.substr(from, i - from));
  }
  if (out.empty()) out.push_back({fonts.front(), {}});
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
