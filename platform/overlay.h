// A sheet the platform shows over the app, as a phone's own views slide over a game.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/input.h"

namespace plat {

/// One line of an overlay's panel and how it is set.
struct OverlayLine {
  // A Row stands in columns: its text at the left, its value at the right, before the action.
  // A Bar is filled by `filled`, its text over it.
  enum class Style { Title, Big, Body, Hint, Row, Bar };
  std::string text;
  Style style = Style::Body;
  std::string value;
  // A line the player acts on: `action` at its right end, run by a tap anywhere on the line.
  std::string action;
  std::function<void()> onAction;
  // How much of a progress bar line is filled, from 0 (none) to 1 (all).
  double filled = 0;
};

/// A dim backdrop over the whole content area with a centred panel of lines. While open it
/// takes every touch and key; a tap outside the panel or the back key closes it. The app
/// keeps running underneath and finds itself where it was. A sheet is the other kind: an
/// opaque layer its owner draws and closes, which neither a tap nor a key ends.
class Overlay {
 public:
  /// The family every panel text is set in.
  static constexpr const char* kFont = "Josefin Sans";

  Overlay(Stage& stage, InputRouter& input) : stage_(stage), input_(input) {}
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  /// Shows `lines` under the name `view`, replacing whatever was open.
  void open(std::string view, std::vector<OverlayLine> lines);
  /// Opens an opaque full-screen sheet of `color` under the name `view`, replacing whatever
  /// was open, and gives its layer to draw into. Only close() ends it: it takes every touch
  /// and key meanwhile, the back key included (an ad running its course).
  std::shared_ptr<Group> openSheet(std::string view, Color color);
  /// Shows other lines in the open panel, which stays open as it was: a view whose content
  /// comes in while the player looks at it.
  void refresh(std::vector<OverlayLine> lines);
  /// The texts the open view reports as its lines, for a sheet that draws its own.
  void setLines(std::vector<std::string> lines);
  /// What the open view reports beside its lines, as "rows"; null: nothing.
  void setRows(nlohmann::json rows);
  /// Runs first when the back key goes down on the open panel; true keeps the panel open (it
  /// ended something the panel was doing instead).
  void setOnBack(std::function<bool()> onBack);
  void close();
  bool isOpen() const { return layer_ != nullptr; }
  /// The name of the open view; empty when closed.
  const std::string& view() const { return view_; }
  /// Every text the panel shows, top to bottom.
  const std::vector<std::string>& lines() const { return shown_; }
  /// Null when closed, else {"view": ..., "lines": [...]}, and "rows" when the view set them.
  nlohmann::json state() const;
  /// The stage the overlay is drawn on; its size is the content area's.
  const Stage& stage() const { return stage_; }
  /// The layer drawn over the app while open; null when closed.
  const std::shared_ptr<Group>& layer() const { return layer_; }

  /// Offers a key; true when the overlay took it (every key while open, and the release of
  /// the back key that closed it).
  bool key(const std::string& key, bool down);
  /// Puts the layer back above anything the app added since.
  void keepOnTop();

 private:
  void build(const std::vector<OverlayLine>& lines);

  Stage& stage_;
  InputRouter& input_;
  std::shared_ptr<Group> layer_;
  std::string view_;
  std::vector<std::string> shown_;
  nlohmann::json rows_;
  std::function<bool()> onBack_;
  // A tap closes only when its touch began on the backdrop: the release that opened the
  // overlay must not close it at once.
  bool armed_ = false;
  bool swallowBackUp_ = false;
  bool dismissable_ = true;  // false for a sheet
};

}  // namespace plat
