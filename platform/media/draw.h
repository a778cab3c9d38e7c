// Draws a stage with an SDL_Renderer; the window and the headless screenshot share it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/display.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;
struct SDL_FPoint;
struct SDL_Color;

namespace plat {

class ImageResolver;
class TtfFontLibrary;

/// Where content lands in the pixel target: pixel = offset + content * scale.
struct Viewport {
  double scale = 1;
  double offsetX = 0, offsetY = 0;
  int pixelW = 0, pixelH = 0;
};

/// Uniform scale that shows the whole content area, centred in the pixel target.
Viewport letterbox(double contentW, double contentH, int pixelW, int pixelH);

/// Draws stages onto one renderer, caching image and text textures between frames.
class StageRenderer {
 public:
  StageRenderer(SDL_Renderer* renderer, const ImageResolver& images, const TtfFontLibrary& fonts);
  ~StageRenderer();
  StageRenderer(const StageRenderer&) = delete;
  StageRenderer& operator=(const StageRenderer&) = delete;

  /// Draws one frame (the caller presents it). Reads the stage only.
  void draw(const Stage& stage, const Viewport& vp);
  /// True when drawing the stage now would show anything other than at the last call (the
  /// first call always is): what each object would draw is compared, not how it got there.
  /// Reads the stage only.
  bool changed(const Stage& stage, const Viewport& vp);
  /// Sends the pictures of one texture drawn in a row as one call: on by default on an
  /// accelerated renderer, where each call costs, and off on a software one.
  void batchPictures(bool on) { batch_ = on; }

 private:
  struct TextTexture {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t lastUsed = 0;
  };
  struct Clip;
  // What a picture's name stands for on this renderer, found once.
  struct Picture {
    SDL_Texture* tex = nullptr;  // none: missing (drawn as a placeholder) or transparent
    bool transparent = false;    // no visible pixel: never drawn
    bool solid = false;          // no see-through pixel
  };
  // A text's texture is found by its font, size and text; a lookup copies none of them.
  struct TextKey {
    std::string family;
    int px;
    std::string text;
  };
  struct TextKeyView {
    std::string_view family;
    int px;
    std::string_view text;
  };
  struct TextKeyLess {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      using View = std::tuple<std::string_view, int, std::string_view>;
      return View(a.family, a.px, a.text) < View(b.family, b.px, b.text);
    }
  };

  void visit(const DisplayObject& o, const Affine& m, double alpha, const Clip& clip);
  void drawImage(const std::string& file, const Bounds& box, const Affine& m, double alpha);
  void drawText(const std::string& text, const std::string& family, double size, Color color,
                double anchorX, double anchorY, Point at, const Affine& m, double alpha);
  void fillBox(const Bounds& box, const Affine& m, Color color, double alpha);
  void fillQuad(const Point (&p)[4], Color color, double alpha);
  void drawLine(Point a, Point b, double widthPx, Color color, double alpha);
  void drawSpokes(const Spokes& s, const Affine& m, double alpha);
  // The geometry of a dial into spokeXY_, spokeColor_ and spokeIndex_, and whether the
  // target is to be cleared first in dialClear_ (dialCleared_).
  void buildSpokes(const Spokes& s, const Affine& m, double alpha);
  // A run of a dial's spokes in one colour: the sector from lo to hi degrees and its rim.
  struct DialRun;
  int dialVertex(Point p, const SDL_Color& c);
  // A dial that covers most of a bare target is cheaper as the target cleared in its main
  // colour with what lies outside it drawn over in the bare one. Queues that outside and
  // returns the colour cleared in, or nothing when drawing the dial itself costs less.
  std::optional<SDL_Color> clearUnderDial(const std::vector<DialRun>& runs, Point o, double radius,
                                          const SDL_Color& bare);
  SDL_Texture* imageTexture(const std::string& fullPath);
  const Picture& picture(const std::string& file);
  const TextTexture* textTexture(const std::string& family, int px, const std::string& text);
  void evictText();
  // Draws a texture into dst turned by angle degrees about pivot (relative to dst), tinted.
  void copy(SDL_Texture* tex, bool solid, const SDL_FRect& dst, double angle,
            const SDL_FPoint& pivot, const SDL_Color& tint);
  // Sends the pictures queued for one texture.
  void flushSprites();
  void setClip(const SDL_Rect* r);
  // What a frame would draw, noted as bytes so that two frames compare exactly.
  void noteBytes(const void* p, size_t n);
  void note(const std::string& s);
  template <typename T>
  void note(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    noteBytes(&v, sizeof v);
  }
  template <typename T, typename... More>
  void note(const T& v, const More&... more) {
    note(v);
    (note(more), ...);
  }

  SDL_Renderer* renderer_;
  const ImageResolver& images_;
  const TtfFontLibrary& fonts_;
  uint64_t frame_ = 0;
  Color background_{};
  bool bareTarget_ = false;  // nothing drawn over the clear colour yet this frame
  bool clipped_ = false;
  bool recording_ = false;
  std::vector<unsigned char> look_, lastLook_;
  std::unordered_map<std::string, SDL_Texture*> imageCache_;
  std::unordered_set<std::string> transparent_;  // pictures with no visible pixel
  std::unordered_set<SDL_Texture*> solid_;       // pictures with no see-through pixel
  std::vector<float> spokeXY_;
  std::vector<unsigned char> spokeColor_;  // r, g, b, a per vertex
  std::vector<int> spokeIndex_;
  bool dialCleared_ = false;
  unsigned char dialClear_[4] = {};
  // Dials built lately, by what they were built from.
  struct Dial {
    std::vector<unsigned char> key;
    std::vector<float> xy;
    std::vector<unsigned char> color;
    std::vector<int> index;
    bool cleared = false, opaque = true;
    unsigned char clear[4] = {};
    uint64_t lastUsed = 0;
  };
  static constexpr size_t kDials = 8;
  std::vector<Dial> dials_;
  std::vector<unsigned char> dialKey_;
  int outW_ = 0, outH_ = 0;  // the target's size in pixels this frame
  std::unordered_map<std::string, Picture> pictures_;
  std::map<TextKey, TextTexture, TextKeyLess> textCache_;
  bool batch_ = false;  // pictures of one texture are sent together
  SDL_Texture* batchTexture_ = nullptr;
  bool batchCovers_ = false;
  std::vector<float> batchXY_, batchUV_;
  std::vector<unsigned char> batchColor_;
  std::vector<int> batchIndex_;
};

}  // namespace plat
