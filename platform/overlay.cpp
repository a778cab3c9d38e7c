#include "platform/overlay.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

constexpr Color kBackdrop{0, 0, 0, 0.6};
constexpr Color kPanel{0.11, 0.12, 0.16, 0.97};
constexpr Color kRule{1, 1, 1, 0.25};
constexpr Color kAction{0.55, 0.78, 1, 1};
constexpr Color kTrack{1, 1, 1, 0.15};
constexpr Color kFill{0.35, 0.62, 0.95, 1};

// Body lines and rows give way when the panel is full; the others always show.
bool yields(OverlayLine::Style s) {
  return s == OverlayLine::Style::Body || s == OverlayLine::Style::Row;
}

std::string shownText(const OverlayLine& l) {
  return l.value.empty() ? l.text : l.text + " " + l.value;
}

struct Look {
  double size;  // on a 320-wide area
  double rowFactor;
  Color color;
};

Look lookOf(OverlayLine::Style s) {
  switch (s) {
    case OverlayLine::Style::Title:
      return {24, 1.7, {1, 1, 1, 1}};
    case OverlayLine::Style::Big:
      return {34, 1.4, {1, 1, 1, 1}};
    case OverlayLine::Style::Hint:
      return {11, 2.2, {0.6, 0.63, 0.7, 1}};
    case OverlayLine::Style::Row:
      return {13, 1.4, {0.86, 0.88, 0.92, 1}};
    case OverlayLine::Style::Bar:
      return {11, 2.0, {1, 1, 1, 1}};
    case OverlayLine::Style::Body:
      break;
  }
  return {15, 1.5, {0.86, 0.88, 0.92, 1}};
}

// Rows are set smaller, down to this, before any is left out.
constexpr double kLeastRowShrink = 0.65;

// How much smaller the rows are set so that every line fits in `room`, as far as they may.
double rowShrink(const std::vector<OverlayLine>& lines, double room, double scale) {
  double rows = 0, others = 0;
  for (const auto& l : lines) {
    const Look k = lookOf(l.style);
    (l.style == OverlayLine::Style::Row ? rows : others) += k.size * scale * k.rowFactor;
  }
  if (rows == 0 || rows + others <= room) return 1;
  return std::clamp((room - others) / rows, kLeastRowShrink, 1.0);
}

// Keeps what fits in `room`: the title, big, hint and bar lines always, body lines and rows
// (set `shrink` times smaller) from the top, the rest summed up in one line.
std::vector<OverlayLine> fit(const std::vector<OverlayLine>& lines, double room, double scale,
                             double shrink) {
  auto rowOf = [&](const OverlayLine& l) {
    const Look k = lookOf(l.style);
    return k.size * scale * k.rowFactor * (l.style == OverlayLine::Style::Row ? shrink : 1);
  };
  double used = 0;
  for (const auto& l : lines) used += rowOf(l);
  if (used <= room + 1e-6) return lines;  // the rows were set to fit it exactly
  const double bodyRow = rowOf({"", OverlayLine::Style::Body});
  double budget = room - bodyRow;  // the summing-up line
  for (const auto& l : lines)
    if (!yields(l.style)) budget -= rowOf(l);
  std::vector<OverlayLine> out;
  int dropped = 0;
  for (const auto& l : lines) {
    if (!yields(l.style)) {
      out.push_back(l);
    } else if (dropped == 0 && budget >= rowOf(l)) {
      budget -= rowOf(l);
      out.push_back(l);
    } else {
      ++dropped;
    }
  }
  if (dropped > 0) {
    // Before the hint, when the last line is one.
    auto at =
        !out.empty() && out.back().style == OverlayLine::Style::Hint ? out.end() - 1 : out.end();
    out.insert(at, {"+ " + std::to_string(dropped) + " more", OverlayLine::Style::Body});
  }
  return out;
}

}  // namespace

Overlay::~Overlay() {
  // The stage holds the layer too, and its listeners capture this, so it has to leave the stage
  // before the overlay is gone.
  if (layer_) layer_->removeSelf();
}

void Overlay::open(std::string view, std::vector<OverlayLine> lines) {
  if (layer_) layer_->removeSelf();
  view_ = std::move(view);
  armed_ = false;
  dismissable_ = true;
  rows_ = nullptr;
  onBack_ = nullptr;
  layer_ = newGroup();
  layer_->setAnchor(0, 0);
  // Under the stage before the texts go in, so they are measured with its fonts.
  stage_.insert(layer_);
  build(lines);
  input_.setModal(layer_);
}

std::shared_ptr<Group> Overlay::openSheet(std::string view, Color color) {
  if (layer_) layer_->removeSelf();
  view_ = std::move(view);
  armed_ = false;
  dismissable_ = false;
  shown_.clear();
  rows_ = nullptr;
  onBack_ = nullptr;
  layer_ = newGroup();
  layer_->setAnchor(0, 0);
  stage_.insert(layer_);
  const double W = stage_.width(), H = stage_.height();
  auto backdrop =
      layer_->insert(newRect({.width = W, .height = H, .x = W / 2, .y = H / 2, .color = color}));
  backdrop->setTouchListener([](const TouchEvent&) { return true; });
  backdrop->setTapListener([](const TapEvent&) { return true; });
  input_.setModal(layer_);
  return layer_;
}

void Overlay::refresh(std::vector<OverlayLine> lines) {
  if (!layer_ || !dismissable_) return;
  layer_->clear();
  build(lines);
}

void Overlay::setLines(std::vector<std::string> lines) {
  // Ignored while closed, so a late call leaves no lines behind for a view that has ended.
  if (layer_) shown_ = std::move(lines);
}

void Overlay::setRows(nlohmann::json rows) {
  if (layer_) rows_ = std::move(rows);
}

void Overlay::setOnBack(std::function<bool()> onBack) {
  if (layer_) onBack_ = std::move(onBack);
}

void Overlay::close() {
  if (!layer_) return;
  layer_->removeSelf();
  layer_.reset();
  input_.setModal(nullptr);
  view_.clear();
  shown_.clear();
  rows_ = nullptr;
  onBack_ = nullptr;
}

void Overlay::build(const std::vector<OverlayLine>& lines) {
  const double W = stage_.width(), H = stage_.height();
  const double scale = std::min(W / 320, H / 480);
  const double pad = 16 * scale;
  const double panelW = std::round(W * 0.84);
  const double textW = panelW - 2 * pad;
  const double room = H * 0.8 - 2 * pad;
  const double shrink = rowShrink(lines, room, scale);
  const auto kept = fit(lines, room, scale, shrink);
  // A line's look on this stage: its text size and its row's height.
  auto lookHere = [&](const OverlayLine& l) {
    Look k = lookOf(l.style);
    k.size *= scale * (l.style == OverlayLine::Style::Row ? shrink : 1);
    return k;
  };
  double innerH = 0;
  for (const auto& l : kept) innerH += lookHere(l).size * lookHere(l).rowFactor;
  const double panelH = std::round(innerH + 2 * pad);

  auto backdrop = layer_->insert(
      newRect({.width = W, .height = H, .x = W / 2, .y = H / 2, .color = kBackdrop}));
  backdrop->setTouchListener([this](const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) armed_ = true;
    return true;
  });
  backdrop->setTapListener([this](const TapEvent&) {
    if (armed_) close();
    return true;
  });
  auto panel = layer_->insert(
      newRect({.width = panelW, .height = panelH, .x = W / 2, .y = H / 2, .color = kPanel}));
  panel->setTouchListener([this](const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) armed_ = false;
    return true;
  });
  panel->setTapListener([](const TapEvent&) { return true; });

  shown_.clear();
  const double left = W / 2 - textW / 2, right = W / 2 + textW / 2;
  double y = (H - panelH) / 2 + pad;
  for (const auto& l : kept) {
    const Look k = lookHere(l);
    const double row = k.size * k.rowFactor, mid = y + row / 2;
    if (l.onAction) {
      // The whole line takes the tap, and holds the backdrop's tap off as the panel does.
      auto area = layer_->insert(
          newRect({.width = textW, .height = row, .x = W / 2, .y = mid, .color = {0, 0, 0, 0}}));
      area->setTouchListener([this](const TouchEvent& e) {
        if (e.phase == TouchPhase::Began) armed_ = false;
        return true;
      });
      area->setTapListener([action = l.onAction](const TapEvent&) {
        action();
        return true;
      });
    }
    if (l.style == OverlayLine::Style::Bar) {
      const double barH = row * 0.7;
      layer_->insert(
          newRect({.width = textW, .height = barH, .x = W / 2, .y = mid, .color = kTrack}));
      const double f = std::clamp(l.filled, 0.0, 1.0);
      if (f > 0)
        layer_->insert(newRect({.width = textW * f,
                                .height = barH,
                                .x = left + textW * f / 2,
                                .y = mid,
                                .color = kFill}));
    }
    auto place = [&](const std::string& t, double x, double anchor, Color color, double room) {
      auto text = layer_->insert(newText({.text = t,
                                          .font = kFont,
                                          .size = k.size,
                                          .color = color,
                                          .x = x,
                                          .y = mid,
                                          .anchorX = anchor}));
      // A long identifier is set smaller rather than cut.
      if (text->width() > room) text->setSize(text->size() * room / text->width());
      return text;
    };
    if (l.style == OverlayLine::Style::Row) {
      // Name, score and action share the line: the name has what the other two leave.
      const double gap = 10 * scale;
      double end = right;
      if (!l.action.empty()) end -= place(l.action, right, 1, kAction, textW / 4)->width() + gap;
      if (!l.value.empty()) end -= place(l.value, end, 1, k.color, textW / 3)->width() + gap;
      place(l.text, left, 0, k.color, std::max(1.0, end - left));
    } else {
      place(l.text, W / 2, 0.5, k.color, textW);
    }
    if (l.style == OverlayLine::Style::Title) {
      layer_->insert(newRect({.width = textW,
                              .height = std::max(1.0, scale),
                              .x = W / 2,
                              .y = y + row - 2 * scale,
                              .color = kRule}));
    }
    shown_.push_back(shownText(l));
    y += row;
  }
}

nlohmann::json Overlay::state() const {
  if (!layer_) return nullptr;
  nlohmann::json out = {{"view", view_}, {"lines", shown_}};
  if (!rows_.is_null()) out["rows"] = rows_;
  return out;
}

bool Overlay::key(const std::string& key, bool down) {
  if (layer_) {
    if (key == "back" && down) {
      // Its release is the overlay's too, whenever it comes.
      swallowBackUp_ = true;
      if (dismissable_ && !(onBack_ && onBack_())) close();
    } else if (key == "back") {
      swallowBackUp_ = false;
    }
    return true;
  }
  if (key != "back" || !swallowBackUp_) return false;
  swallowBackUp_ = false;
  // A new press is the app's from its start.
  return !down;
}

void Overlay::keepOnTop() {
  // Restacks only when something else is last among the stage's children, so repeated calls change
  // nothing.
  if (layer_ && stage_.children().back() != layer_) layer_->toFront();
}

}  // namespace plat
