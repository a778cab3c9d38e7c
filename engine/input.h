// Touch and tap routing over a stage: hit order, consumption, focus and tap counts.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display.h"

namespace plat {

/// Routes touches to the objects under them and turns short touches into taps.
class InputRouter {
 public:
  /// A tap moves less than this far from where it began...
  static constexpr double kTapSlop = 10;
  /// ...and lasts at most this long.
  static constexpr TimeMs kTapMaxMs = 500;
  /// A tap this soon after the previous one...
  static constexpr TimeMs kMultiTapMs = 350;
  /// ...and this close to it counts as the next tap in a row.
  static constexpr double kMultiTapDistance = 30;
  /// A touch held by an object in a scroll view passes to the view after this much travel.
  static constexpr double kScrollSlop = 10;

  explicit InputRouter(Stage& stage) : stage_(stage) {}

  /// Feeds one touch event in content units; the phases of one finger share an id.
  void touch(TouchPhase phase, double x, double y, TimeMs time, int id = 0);
  /// Sends every later event of the touch being dispatched to `obj`; null releases it.
  void setFocus(const DisplayPtr& obj);
  /// Sends every later event of touch `id` to `obj`; null releases it.
  void setFocus(const DisplayPtr& obj, int id);
  /// Whether touch `id` is down: begun and neither ended nor cancelled.
  bool down(int id) const { return tracks_.count(id) > 0; }
  /// The object holding the focus of touch `id`, if any.
  DisplayPtr focus(int id = 0) const;
  /// Drops every touch in progress, telling focused objects they were cancelled.
  void cancelAll(TimeMs time);
  /// While `layer` hangs under the stage, touches and taps reach only objects under it, and a
  /// touch held by any other object is cancelled at its next event. Null lifts it.
  void setModal(const std::shared_ptr<Group>& layer) { modal_ = layer; }

  Stage& stage() const { return stage_; }

 private:
  struct Track {
    double xStart = 0, yStart = 0;
    TimeMs tStart = 0;
    double travel = 0;
    bool began = false;
    std::weak_ptr<DisplayObject> focus;
  };
  struct LastTap {
    double x, y;
    TimeMs time;
    int count;
  };

  void deliverByHit(TouchEvent& e);
  bool deliver(DisplayObject& o, TouchEvent& e);
  bool passToScrollView(const DisplayPtr& holder, TouchEvent& e);
  void tap(double x, double y, TimeMs time);
  // The modal layer while it hangs under the stage.
  std::shared_ptr<Group> liveModal() const;

  Stage& stage_;
  std::weak_ptr<Group> modal_;
  std::map<int, Track> tracks_;
  std::optional<LastTap> lastTap_;
  int current_ = 0;
};

/// Objects offered an event at content point (x,y) under `root`, in offering order: hit
/// objects topmost first, each group right after the last of its hit descendants.
std::vector<DisplayObject*> objectsAt(const Group& root, double x, double y);

/// Visible objects under `root` that a tap on their centre would reach and whose button
/// label or text equals `label`, topmost first.
std::vector<DisplayPtr> findTappable(const Group& root, const std::string& label);

}  // namespace plat
