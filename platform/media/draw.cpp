#include "platform/media/draw.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/images.h"
#include "platform/media/fonts.h"

namespace plat {

namespace {

// Text textures unused for this many frames are dropped (scores change every tick).
constexpr uint64_t kTextKeepFrames = 120;

// std::lround's rounding (halves away from zero) for 0 <= x < 2^52, without a call into libm:
// the fraction x - floor(x) is exact there. Colours are rounded many times a frame.
long roundHalfUp(double x) {
  const long whole = long(x);
  return x - double(whole) >= 0.5 ? whole + 1 : whole;
}

Uint8 channel(double v) {
  return Uint8(roundHalfUp(std::clamp(v, 0.0, 1.0) * 255));
}

double scaleOf(const Affine& m) {
  return std::hypot(m.a, m.b);
}

double angleOf(const Affine& m) {
  return std::atan2(m.b, m.a) * 180 / std::numbers::pi;
}

bool sameRgb(const SDL_Color& x, const SDL_Color& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b;
}

bool same(const SDL_Color& x, const SDL_Color& y) {
  return sameRgb(x, y) && x.a == y.a;
}

// The area of a disc that lies inside a w by h target, summed a few rows at a time.
double discAreaIn(Point o, double r, int w, int h) {
  constexpr int kRows = 4;
  double area = 0;
  for (double y = kRows / 2.0; y < h; y += kRows) {
    const double dy = y - o.y;
    if (std::abs(dy) >= r) continue;
    const double half = std::sqrt(r * r - dy * dy);
    area += std::max(0.0, std::min<double>(w, o.x + half) - std::max(0.0, o.x - half)) * kRows;
  }
  return area;
}

bool isContainer(Kind k) {
  return k == Kind::Group || k == Kind::Stage;
}

}  // namespace

struct StageRenderer::Clip {
  std::optional<SDL_Rect> rect;
};

struct StageRenderer::DialRun {
  SDL_Color color;
  double lo, hi;
  std::vector<Point> rim;
};

Viewport letterbox(double contentW, double contentH, int pixelW, int pixelH) {
  Viewport vp;
  vp.pixelW = pixelW;
  vp.pixelH = pixelH;
  if (contentW <= 0 || contentH <= 0) return vp;
  vp.scale = std::min(pixelW / contentW, pixelH / contentH);
  vp.offsetX = (pixelW - contentW * vp.scale) / 2;
  vp.offsetY = (pixelH - contentH * vp.scale) / 2;
  return vp;
}

StageRenderer::StageRenderer(SDL_Renderer* renderer, const ImageResolver& images,
                             const TtfFontLibrary& fonts)
    : renderer_(renderer), images_(images), fonts_(fonts) {
  // A software renderer blits an upright picture faster than it fills two triangles.
  SDL_RendererInfo info{};
  batch_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED);
}

StageRenderer::~StageRenderer() {
  for (auto& [path, tex] : imageCache_) {
    if (tex) SDL_DestroyTexture(tex);
  }
  for (auto& [key, t] : textCache_) SDL_DestroyTexture(t.tex);
}

void StageRenderer::draw(const Stage& stage, const Viewport& vp) {
  ++frame_;
  if (SDL_GetRendererOutputSize(renderer_, &outW_, &outH_) != 0) outW_ = outH_ = 0;
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipped_ = false;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // The background fills the letterbox margins too, as on the device.
  const Color bg = stage.background();
  SDL_SetRenderDrawColor(renderer_, channel(bg.r), channel(bg.g), channel(bg.b), 255);
  SDL_RenderClear(renderer_);
  background_ = bg;
  bareTarget_ = true;
  const Affine view{vp.scale, 0, 0, vp.scale, vp.offsetX, vp.offsetY};
  visit(stage, view * stage.localTransform(), 1, Clip{});
  flushSprites();
  SDL_RenderSetClipRect(renderer_, nullptr);
  evictText();
}

bool StageRenderer::changed(const Stage& stage, const Viewport& vp) {
  look_.clear();
  note(vp.scale, vp.offsetX, vp.offsetY, vp.pixelW, vp.pixelH, stage.background());
  recording_ = true;
  const Affine view{vp.scale, 0, 0, vp.scale, vp.offsetX, vp.offsetY};
  visit(stage, view * stage.localTransform(), 1, Clip{});
  recording_ = false;
  if (look_ == lastLook_) return false;
  std::swap(look_, lastLook_);
  return true;
}

void StageRenderer::noteBytes(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  look_.insert(look_.end(), b, b + n);
}

void StageRenderer::note(const std::string& s) {
  note(s.size());
  noteBytes(s.data(), s.size());
}

void StageRenderer::setClip(const SDL_Rect* r) {
  if (recording_) {
    note(r != nullptr);
    if (r) note(r->x, r->y, r->w, r->h);
    return;
  }
  flushSprites();
  clipped_ = r != nullptr;
  SDL_RenderSetClipRect(renderer_, r);
}

void StageRenderer::visit(const DisplayObject& o, const Affine& m, double alpha, const Clip& clip) {
  if (!o.visible()) return;
  alpha *= o.alpha();
  if (alpha <= 0) return;
  const Kind k = o.kind();
  if (isContainer(k)) {
    const auto& g = static_cast<const Group&>(o);
    const Affine frame = m * g.childFrame();
    for (const auto& c : g.children()) visit(*c, frame * c->localTransform(), alpha, clip);
    return;
  }
  switch (k) {
    case Kind::Image: {
      const auto& img = static_cast<const Image&>(o);
      drawImage(img.file(), img.localBox(), m, alpha);
      break;
    }
    case Kind::Rect: {
      const auto& r = static_cast<const Rect&>(o);
      fillBox(r.localBox(), m, r.color(), alpha);
      break;
    }
    case Kind::Line: {
      const auto& l = static_cast<const Line&>(o);
      const double px = std::max(1.0, l.strokeWidth() * scaleOf(m));
      drawLine(m.apply(l.from()), m.apply(l.to()), px, l.color(), alpha);
      break;
    }
    case Kind::Spokes:
      drawSpokes(static_cast<const Spokes&>(o), m, alpha);
      break;
    case Kind::Text: {
      const auto& t = static_cast<const Text&>(o);
      drawText(t.text(), t.font(), t.size(), t.color(), t.anchorX(), t.anchorY(), {0, 0}, m, alpha);
      break;
    }
    case Kind::Button: {
      const auto& b = static_cast<const Button&>(o);
      const Bounds box = b.localBox();
      const std::string& face = b.currentFace();
      if (!face.empty()) drawImage(face, box, m, alpha);
      const ButtonDef& d = b.def();
      if (!d.label.empty()) {
        const Point at{(box.xMin + box.xMax) / 2 + d.labelXOffset,
                       (box.yMin + box.yMax) / 2 + d.labelYOffset};
        drawText(d.label, d.font, d.fontSize, b.pressed() ? d.labelColorOver : d.labelColor, 0.5,
                 0.5, at, m, alpha);
      }
      break;
    }
    case Kind::ScrollView: {
      const auto& sv = static_cast<const ScrollView&>(o);
      const Bounds box = sv.localBox();
      fillBox(box, m, sv.def().background, alpha);
      // Clip to the window's pixel box (scroll views are never turned).
      Point c[4] = {m.apply({box.xMin, box.yMin}), m.apply({box.xMax, box.yMin}),
                    m.apply({box.xMax, box.yMax}), m.apply({box.xMin, box.yMax})};
      double x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
      for (const Point& p : c) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
      SDL_Rect win{int(std::floor(x0)), int(std::floor(y0)), 0, 0};
      win.w = int(std::ceil(x1)) - win.x;
      win.h = int(std::ceil(y1)) - win.y;
      Clip inner{win};
      if (clip.rect && !SDL_IntersectRect(&*clip.rect, &win, &*inner.rect)) return;
      setClip(&*inner.rect);
      const Affine frame = m * sv.childFrame();
      for (const auto& ch : sv.children()) visit(*ch, frame * ch->localTransform(), alpha, inner);
      const double total = sv.contentHeight();
      if (sv.def().showScrollBar && total > box.height()) {
        const double barH = std::max(10.0, box.height() * box.height() / total);
        const double travel = box.height() - barH;
        const double top = box.yMin + travel * (-sv.scrollY() / (total - box.height()));
        fillBox({box.xMax - 5, top, box.xMax - 2, top + barH}, m, {0.5, 0.5, 0.5, 0.6}, alpha);
      }
      setClip(clip.rect ? &*clip.rect : nullptr);
      break;
    }
    default:
      break;
  }
}

SDL_Texture* StageRenderer::imageTexture(const std::string& fullPath) {
  if (auto it = imageCache_.find(fullPath); it != imageCache_.end()) return it->second;
  SDL_Texture* tex = nullptr;
  if (SDL_Surface* loaded = IMG_Load(fullPath.c_str())) {
    // A fully transparent picture (the blank face of tap areas, some of them screen-sized)
    // shows nothing: it is never drawn, which spares whole-screen blends every frame.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    bool seen = argb == nullptr, solid = argb != nullptr;
    if (argb) {
      SDL_LockSurface(argb);
      for (int y = 0; y < argb->h && (solid || !seen); ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                          y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
          seen = seen || (row[x] >> 24) != 0;
          solid = solid && (row[x] >> 24) == 0xFF;
        }
      }
      SDL_UnlockSurface(argb);
      SDL_FreeSurface(argb);
    }
    if (seen) {
      tex = SDL_CreateTextureFromSurface(renderer_, loaded);
      if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      if (tex && solid) solid_.insert(tex);
    } else {
      transparent_.insert(fullPath);
    }
    SDL_FreeSurface(loaded);
  }
  imageCache_.emplace(fullPath, tex);  // a failed load is remembered and drawn as placeholder
  return tex;
}

void StageRenderer::drawImage(const std::string& file, const Bounds& box, const Affine& m,
                              double alpha) {
  if (recording_) return note('I', file, box, m, alpha);
  const Picture& pic = picture(file);
  SDL_Texture* tex = pic.tex;
  if (pic.transparent) return;
  if (!tex) {
    // A missing picture shows as a magenta box with a cross, so it is noticed.
    fillBox(box, m, {1, 0, 1, 0.7}, alpha);
    const double px = std::max(1.0, 2 * scaleOf(m));
    drawLine(m.apply({box.xMin, box.yMin}), m.apply({box.xMax, box.yMax}), px, {0, 0, 0, 1}, alpha);
    drawLine(m.apply({box.xMax, box.yMin}), m.apply({box.xMin, box.yMax}), px, {0, 0, 0, 1}, alpha);
    return;
  }
  const double s = scaleOf(m);
  const double angle = angleOf(m);
  const Point origin = m.apply({0, 0});
  SDL_FRect dst{float(origin.x + box.xMin * s), float(origin.y + box.yMin * s),
                float(box.width() * s), float(box.height() * s)};
  if (angle == 0) {
    // An upright picture covers the pixels its edges round to, the same in both renderers.
    // At a fractional place the accelerated one, picking a texel per pixel centre, skipped
    // the picture's first column (a token icon lost its left rim); the software one cut the
    // place and the size down to whole pixels and lost up to two columns on the right.
    const double x0 = std::round(dst.x), y0 = std::round(dst.y);
    dst = {float(x0), float(y0), float(std::round(dst.x + dst.w) - x0),
           float(std::round(dst.y + dst.h) - y0)};
  }
  const SDL_FPoint pivot{float(-box.xMin * s), float(-box.yMin * s)};
  bareTarget_ = false;
  copy(tex, pic.solid, dst, angle, pivot, {255, 255, 255, channel(alpha)});
}

const StageRenderer::Picture& StageRenderer::picture(const std::string& file) {
  // The resolver's answer for a file never changes, so a picture is looked up by its name
  // alone, once: its full path is built only the first time.
  if (auto it = pictures_.find(file); it != pictures_.end()) return it->second;
  Picture pic;
  if (images_.exists(file)) {
    const std::string full = images_.fullPath(file);
    pic.tex = imageTexture(full);
    pic.transparent = !pic.tex && transparent_.count(full);
    pic.solid = pic.tex && solid_.count(pic.tex);
  }
  return pictures_.emplace(file, pic).first->second;
}

const StageRenderer::TextTexture* StageRenderer::textTexture(const std::string& family, int px,
                                                             const std::string& text) {
  const TextKeyView key{family, px, text};
  if (auto it = textCache_.find(key); it != textCache_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  const std::vector<FontRun> runs = fonts_.runs(family, px, text);
  if (runs.empty()) return nullptr;
  // Runs in different fonts share one baseline.
  std::vector<SDL_Surface*> parts;
  int width = 0, ascent = 0, descent = 0;
  for (const FontRun& r : runs) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), {255, 255, 255, 255});
    if (!s) continue;
    parts.push_back(s);
    width += s->w;
    ascent = std::max(ascent, TTF_FontAscent(r.font));
    descent = std::max(descent, -TTF_FontDescent(r.font));
  }
  SDL_Surface* surf = nullptr;
  if (parts.size() == 1) {
    surf = parts[0];
  } else if (!parts.empty()) {
    surf = SDL_CreateRGBSurfaceWithFormat(0, width, ascent + descent, 32, SDL_PIXELFORMAT_ARGB8888);
    int x = 0;
    for (size_t i = 0; i < parts.size() && surf; ++i) {
      SDL_SetSurfaceBlendMode(parts[i], SDL_BLENDMODE_NONE);
      SDL_Rect at{x, ascent - TTF_FontAscent(runs[i].font), parts[i]->w, parts[i]->h};
      SDL_BlitSurface(parts[i], nullptr, surf, &at);
      x += parts[i]->w;
    }
    for (SDL_Surface* p : parts) SDL_FreeSurface(p);
  }
  if (!surf) return nullptr;
  SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surf);
  TextTexture t{tex, surf->w, surf->h, frame_};
  SDL_FreeSurface(surf);
  if (!tex) return nullptr;
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  return &textCache_.emplace(TextKey{family, px, text}, t).first->second;
}

void StageRenderer::drawText(const std::string& text, const std::string& family, double size,
                             Color color, double anchorX, double anchorY, Point at, const Affine& m,
                             double alpha) {
  if (text.empty()) return;
  if (recording_) return note('T', text, family, size, color, anchorX, anchorY, at, m, alpha);
  // Glyphs are rasterised at the on-screen pixel size, so they stay crisp at any scale.
  const int px = int(std::lround(size * scaleOf(m)));
  const TextTexture* t = textTexture(family, px, text);
  if (!t) return;
  const Point p = m.apply(at);
  const SDL_FRect dst{float(p.x - anchorX * t->w), float(p.y - anchorY * t->h), float(t->w),
                      float(t->h)};
  const SDL_FPoint pivot{float(anchorX * t->w), float(anchorY * t->h)};
  bareTarget_ = false;
  copy(t->tex, false, dst, angleOf(m), pivot,
       {channel(color.r), channel(color.g), channel(color.b), channel(color.a * alpha)});
}

void StageRenderer::copy(SDL_Texture* tex, bool solid, const SDL_FRect& dst, double angle,
                         const SDL_FPoint& pivot, const SDL_Color& tint) {
  // A picture with no see-through pixel, shown unfaded, covers what is under it: copying
  // it spares the renderer a read of every pixel it lands on.
  const bool cover = tint.a == 255 && solid && (batch_ || angle == 0);
  if (!batch_) {
    SDL_SetTextureBlendMode(tex, cover ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(tex, tint.a);
    SDL_RenderCopyExF(renderer_, tex, nullptr, &dst, angle, &pivot, SDL_FLIP_NONE);
    return;
  }
  // Pictures of one texture drawn one after another go to the GPU as one call; the tint
  // rides on the corners, as each copy's colour would.
  if (tex != batchTexture_ || cover != batchCovers_) flushSprites();
  batchTexture_ = tex;
  batchCovers_ = cover;
  const double rad = angle * std::numbers::pi / 180;
  const double c = std::cos(rad), sn = std::sin(rad);
  const double px = dst.x + pivot.x, py = dst.y + pivot.y;
  const int first = int(batchXY_.size() / 2);
  const float corners[4][4] = {{dst.x, dst.y, 0, 0},
                               {dst.x + dst.w, dst.y, 1, 0},
                               {dst.x + dst.w, dst.y + dst.h, 1, 1},
                               {dst.x, dst.y + dst.h, 0, 1}};
  for (const auto& k : corners) {
    const double dx = k[0] - px, dy = k[1] - py;
    batchXY_.push_back(float(px + dx * c - dy * sn));
    batchXY_.push_back(float(py + dx * sn + dy * c));
    batchUV_.insert(batchUV_.end(), {k[2], k[3]});
    batchColor_.insert(batchColor_.end(), {tint.r, tint.g, tint.b, tint.a});
  }
  for (int i : {0, 1, 2, 0, 2, 3}) batchIndex_.push_back(first + i);
}

void StageRenderer::flushSprites() {
  if (batchIndex_.empty()) return;
  SDL_SetTextureBlendMode(batchTexture_, batchCovers_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(batchTexture_, 255, 255, 255);
  SDL_SetTextureAlphaMod(batchTexture_, 255);
  SDL_RenderGeometryRaw(renderer_, batchTexture_, batchXY_.data(), 2 * sizeof(float),
                        reinterpret_cast<const SDL_Color*>(batchColor_.data()), 4, batchUV_.data(),
                        2 * sizeof(float), int(batchXY_.size() / 2), batchIndex_.data(),
                        int(batchIndex_.size()), sizeof(int));
  batchTexture_ = nullptr;
  batchXY_.clear(), batchUV_.clear(), batchColor_.clear(), batchIndex_.clear();
}

void StageRenderer::fillQuad(const Point (&p)[4], Color color, double alpha) {
  if (recording_) return note('Q', p, color, alpha);
  const SDL_Color c{channel(color.r), channel(color.g), channel(color.b), channel(color.a * alpha)};
  if (c.a == 0) return;
  bareTarget_ = false;
  flushSprites();
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{{float(p[i].x), float(p[i].y)}, c, {0, 0}};
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_RenderGeometry(renderer_, nullptr, v, 4, kIndices, 6);
  if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void StageRenderer::fillBox(const Bounds& box, const Affine& m, Color color, double alpha) {
  if (box.width() <= 0 || box.height() <= 0) return;
  const Point p[4] = {m.apply({box.xMin, box.yMin}), m.apply({box.xMax, box.yMin}),
                      m.apply({box.xMax, box.yMax}), m.apply({box.xMin, box.yMax})};
  fillQuad(p, color, alpha);
}

void StageRenderer::drawLine(Point a, Point b, double widthPx, Color color, double alpha) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return;
  const double nx = -dy / len * widthPx / 2, ny = dx / len * widthPx / 2;
  const Point p[4] = {
      {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  fillQuad(p, color, alpha);
}

void StageRenderer::drawSpokes(const Spokes& s, const Affine& m, double alpha) {
  // All spokes in one geometry call: hundreds of separate quads cost a draw call each.
  const int n = s.count();
  if (n <= 0) return;
  if (recording_)
    return note('S', n, s.length(), s.strokeWidth(), s.angleOf(1), s.angleOf(2), s.split(),
                s.before(), s.after(), m, alpha);
  // The same dial at the same place over the same target is the same geometry: a still ring,
  // or a pie between two of its steps, is built once and sent again as it was.
  dialKey_.clear();
  auto key = [this](const auto& v) {
    static_assert(std::is_trivially_copyable_v<std::decay_t<decltype(v)>>);
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    dialKey_.insert(dialKey_.end(), b, b + sizeof v);
  };
  key(n), key(s.length()), key(s.strokeWidth()), key(s.firstDeg()), key(s.stepDeg());
  key(s.split()), key(s.before()), key(s.after()), key(m), key(alpha);
  key(bareTarget_), key(background_), key(batch_), key(clipped_), key(outW_), key(outH_);
  Dial* dial = nullptr;
  for (Dial& d : dials_) {
    if (d.key == dialKey_) dial = &d;
  }
  if (!dial) {
    spokeXY_.clear(), spokeColor_.clear(), spokeIndex_.clear();
    dialCleared_ = false;
    buildSpokes(s, m, alpha);
    if (dials_.size() < kDials) {
      dial = &dials_.emplace_back();
    } else {
      dial = &*std::min_element(dials_.begin(), dials_.end(), [](const Dial& a, const Dial& b) {
        return a.lastUsed < b.lastUsed;
      });
    }
    std::swap(dial->key, dialKey_);
    std::swap(dial->xy, spokeXY_);
    std::swap(dial->color, spokeColor_);
    std::swap(dial->index, spokeIndex_);
    dial->cleared = dialCleared_;
    std::copy(std::begin(dialClear_), std::end(dialClear_), std::begin(dial->clear));
    // Opaque colours need no blending, which spares a software renderer a read of every pixel.
    dial->opaque = true;
    for (size_t i = 3; i < dial->color.size() && dial->opaque; i += 4)
      dial->opaque = dial->color[i] == 255;
  }
  dial->lastUsed = frame_;
  if (dial->cleared) {
    SDL_SetRenderDrawColor(renderer_, dial->clear[0], dial->clear[1], dial->clear[2],
                           dial->clear[3]);
    SDL_RenderClear(renderer_);
  }
  if (dial->index.empty()) return;
  bareTarget_ = false;
  flushSprites();
  if (dial->opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_RenderGeometryRaw(renderer_, nullptr, dial->xy.data(), 2 * sizeof(float),
                        reinterpret_cast<const SDL_Color*>(dial->color.data()), 4, nullptr, 0,
                        int(dial->xy.size() / 2), dial->index.data(), int(dial->index.size()),
                        sizeof(int));
  if (dial->opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void StageRenderer::buildSpokes(const Spokes& s, const Affine& m, double alpha) {
  const int n = s.count();
  const double scale = scaleOf(m);
  const double widthPx = std::max(1.0, s.strokeWidth() * scale);
  const double lengthPx = s.length() * scale;
  const double stepDeg = n > 1 ? std::abs(s.angleOf(2) - s.angleOf(1)) : 0;
  const double stepRad = stepDeg * std::numbers::pi / 180;
  const Point o = m.apply({0, 0});
  auto at = [&](double deg, double len) {
    const double rad = deg * std::numbers::pi / 180;
    return m.apply({len * std::sin(rad), -len * std::cos(rad)});
  };
  auto put = [&](Point p, const SDL_Color& c) { return dialVertex(p, c); };
  auto triangle = [&](int a, int b, int c) { spokeIndex_.insert(spokeIndex_.end(), {a, b, c}); };
  // Fills the rim between two of its points with the triangle to their middle point, then
  // the same on either side.
  auto halveFrom = [&](auto& self, int from, int to) -> void {
    if (to - from < 2) return;
    const int mid = (from + to) / 2;
    triangle(from, mid, to);
    self(self, from, mid);
    self(self, mid, to);
  };
  auto halve = [&](int from, int to) { halveFrom(halveFrom, from, to); };
  auto colorOf = [&](int i) {
    const Color c = s.colorOf(i);
    return SDL_Color{channel(c.r), channel(c.g), channel(c.b), channel(c.a * alpha)};
  };
  // Spokes at least as wide as their spacing at the tip touch all the way out: the dial is
  // a disc of coloured sectors, one fan per run of a colour, its rim as few chords as keep
  // within a quarter pixel of the circle.
  if (n > 1 && widthPx >= lengthPx * stepRad) {
    const double chordDeg = std::clamp(
        2 * std::acos(1 - 0.25 / std::max(lengthPx, 1.0)) * 180 / std::numbers::pi, stepDeg, 30.0);
    std::vector<DialRun> runs;
    for (int first = 1; first <= n;) {
      int last = first;
      DialRun run{colorOf(first), 0, 0, {}};
      while (last < n && same(colorOf(last + 1), run.color)) ++last;
      run.lo = std::min(s.angleOf(first), s.angleOf(last)) - stepDeg / 2;
      run.hi = std::max(s.angleOf(first), s.angleOf(last)) + stepDeg / 2;
      const int chords = std::max(1, int(std::ceil((run.hi - run.lo) / chordDeg - 1e-9)));
      for (int k = 0; k <= chords; ++k)
        run.rim.push_back(at(run.lo + (run.hi - run.lo) * k / chords, s.length()));
      runs.push_back(std::move(run));
      first = last + 1;
    }
    // Over the bare target a run of the colour already there changes no pixel.
    std::optional<SDL_Color> bare;
    if (bareTarget_)
      bare = SDL_Color{channel(background_.r), channel(background_.g), channel(background_.b), 255};
    if (bare && batch_ && !clipped_) {
      if (const std::optional<SDL_Color> under = clearUnderDial(runs, o, lengthPx, *bare))
        bare = under;
    }
    for (const DialRun& run : runs) {
      const SDL_Color c = run.color;
      if (c.a == 0 || (bare && sameRgb(c, *bare))) continue;
      // Thin slivers from the centre would leave every tile of a software rasterizer
      // partly covered by dozens of them; instead each quarter of the run is its big
      // centre triangle and the rim's segments halved again and again, so most pixels lie
      // in a few wide triangles. Shared edges still cover each pixel once.
      const int centre = put(o, c);
      const int rim = centre + 1;
      for (const Point& p : run.rim) put(p, c);
      const int chords = int(run.rim.size()) - 1;
      const int perPiece = std::max(1, int(90 / ((run.hi - run.lo) / chords)));
      for (int k0 = 0; k0 < chords; k0 += perPiece) {
        const int k1 = std::min(chords, k0 + perPiece);
        triangle(centre, rim + k0, rim + k1);
        halve(rim + k0, rim + k1);
      }
    }
  } else {
    for (int i = 1; i <= n; ++i) {
      const SDL_Color c = colorOf(i);
      if (c.a == 0) continue;
      const Point tip = at(s.angleOf(i), s.length());
      const double dx = tip.x - o.x, dy = tip.y - o.y;
      const double len = std::hypot(dx, dy);
      const double nx = len > 0 ? -dy / len * widthPx / 2 : 0;
      const double ny = len > 0 ? dx / len * widthPx / 2 : 0;
      const int a = put({o.x + nx, o.y + ny}, c), b = put({tip.x + nx, tip.y + ny}, c);
      const int d = put({tip.x - nx, tip.y - ny}, c), e = put({o.x - nx, o.y - ny}, c);
      triangle(a, b, d);
      triangle(a, d, e);
    }
  }
}

int StageRenderer::dialVertex(Point p, const SDL_Color& c) {
  spokeXY_.push_back(float(p.x)), spokeXY_.push_back(float(p.y));
  spokeColor_.insert(spokeColor_.end(), {c.r, c.g, c.b, c.a});
  return int(spokeXY_.size() / 2) - 1;
}

std::optional<SDL_Color> StageRenderer::clearUnderDial(const std::vector<DialRun>& runs, Point o,
                                                       double radius, const SDL_Color& bare) {
  const int w = outW_, h = outH_;
  if (w <= 0 || h <= 0) return {};
  double lo = runs.front().lo, hi = runs.front().hi;
  for (const DialRun& r : runs) lo = std::min(lo, r.lo), hi = std::max(hi, r.hi);
  const double span = hi - lo;
  // Past half a turn the sectors are the rim's convex polygon less the gap's wedge.
  if (span <= 180 || span > 360 + 1e-6) return {};
  const double disc = discAreaIn(o, radius, w, h);
  auto areaOf = [&](const DialRun& r) { return disc * (r.hi - r.lo) / 360; };
  // The colour covering most of the disc is the one to clear in.
  std::optional<SDL_Color> fill;
  double most = 0;
  for (const DialRun& r : runs) {
    if (r.color.a != 255) continue;
    double turn = 0;
    for (const DialRun& q : runs) turn += same(q.color, r.color) ? q.hi - q.lo : 0;
    if (turn > most) most = turn, fill = r.color;
  }
  if (!fill || sameRgb(*fill, bare)) return {};
  double drawn = 0, instead = double(w) * h - disc + disc * (360 - span) / 360;
  for (const DialRun& r : runs) {
    if (r.color.a == 0) continue;
    if (!sameRgb(r.color, bare)) drawn += areaOf(r);
    if (!sameRgb(r.color, *fill)) instead += areaOf(r);
  }
  if (instead >= drawn) return {};

  dialCleared_ = true;
  dialClear_[0] = fill->r, dialClear_[1] = fill->g, dialClear_[2] = fill->b, dialClear_[3] = 255;
  // The rim in order round the dial; its chords are the fans' own, so each pixel on one
  // falls on the same side as it would with the disc drawn.
  std::vector<const DialRun*> order;
  for (const DialRun& r : runs) order.push_back(&r);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->lo < b->lo; });
  std::vector<Point> rim;
  for (const DialRun* r : order) rim.insert(rim.end(), r->rim.begin(), r->rim.end());
  double x0 = 0, y0 = 0, x1 = w, y1 = h;
  for (const Point& p : rim) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  x0 -= 8, y0 -= 8, x1 += 8, y1 += 8;
  auto quad = [&](Point a, Point b, Point c, Point d) {
    const int i = dialVertex(a, bare);
    dialVertex(b, bare), dialVertex(c, bare), dialVertex(d, bare);
    spokeIndex_.insert(spokeIndex_.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
  };
  const int m = int(rim.size());
  int top = 0, bottom = 0;
  for (int i = 0; i < m; ++i) {
    if (rim[i].y < rim[top].y) top = i;
    if (rim[i].y > rim[bottom].y) bottom = i;
  }
  // Going round the dial from its top runs down its right side, then up its left; what
  // lies beyond each chord, out to past the target's edge, is a trapezoid.
  for (int i = top; i != bottom; i = (i + 1) % m) {
    const Point a = rim[i], b = rim[(i + 1) % m];
    if (b.y > a.y) quad(a, {x1, a.y}, {x1, b.y}, b);
  }
  for (int i = bottom; i != top; i = (i + 1) % m) {
    const Point a = rim[i], b = rim[(i + 1) % m];
    if (b.y < a.y) quad({x0, b.y}, b, a, {x0, a.y});
  }
  quad({x0, y0}, {x1, y0}, {x1, rim[top].y}, {x0, rim[top].y});
  quad({x0, rim[bottom].y}, {x1, rim[bottom].y}, {x1, y1}, {x0, y1});
  if (span < 360 - 1e-9) {
    const int gap = dialVertex(o, bare);
    spokeIndex_.insert(spokeIndex_.end(),
                       {gap, dialVertex(rim.back(), bare), dialVertex(rim.front(), bare)});
  }
  return fill;
}

void StageRenderer::evictText() {
  for (auto it = textCache_.begin(); it != textCache_.end();) {
    if (frame_ - it->second.lastUsed > kTextKeepFrames) {
      SDL_DestroyTexture(it->second.tex);
      it = textCache_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace plat
