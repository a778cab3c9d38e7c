/*
 * Runs one ad at a time through the phases idle, waiting (slow mode only) and showing, driven
 * wholly by timers. show() picks the path, start() opens the sheet and sets a frame timer and an
 * end timer, and finish() takes it all down again. The countdown, the drawing and state() all
 * measure from since_, which restarts with each phase that has a length. Events leave through
 * deliver(), so init() has to come first for a listener to hear the ad.
 */
#include "platform/ads.h"

#include <algorithm>
#include <cmath>

#include "engine/exactmath.h"

namespace plat {

namespace {

const char* phaseName(AdEvent::Phase p) {
  switch (p) {
    case AdEvent::Phase::Init:
      return "init";
    case AdEvent::Phase::Started:
      return "started";
    case AdEvent::Phase::Ended:
      return "ended";
    case AdEvent::Phase::Other:
      break;
  }
  return "other";
}

// Colours of no theme of the game: the ad is the network's, not the app's.
constexpr Color kSheet{0.09, 0.10, 0.13, 1};
constexpr Color kShapes[] = {{0.33, 0.58, 0.66, 0.85}, {0.87, 0.62, 0.31, 0.85},
                             {0.72, 0.40, 0.46, 0.85}, {0.52, 0.62, 0.40, 0.85},
                             {0.58, 0.58, 0.66, 0.85}, {0.40, 0.46, 0.72, 0.85}};
constexpr Color kLabel{0.92, 0.93, 0.95, 1};
constexpr Color kHint{0.62, 0.65, 0.72, 1};
constexpr Color kTrack{1, 1, 1, 0.15};
constexpr TimeMs kFrameMs = 1000.0 / 30;

}  // namespace

// The match is exact and case-sensitive: "OK" names no mode.
std::optional<AdMode> adModeNamed(std::string_view name) {
  if (name == "ok") return AdMode::Ok;
  if (name == "fail") return AdMode::Fail;
  if (name == "slow") return AdMode::Slow;
  return std::nullopt;
}

LocalAdService::LocalAdService(const ServiceContext& c, LocalAdOptions options)
    : timers_(c.timers, c.transitions), report_(c.report), overlay_(c.overlay), options_(options) {}

// The timers' callbacks hold this object, so they go first. The overlay is closed only while it
// still shows this ad's sheet.
LocalAdService::~LocalAdService() {
  timers_.cancelAll();
  if (sheetOpen()) overlay_.close();
}

void LocalAdService::init(const std::string& provider, const std::string& appId,
                          std::function<void(const AdEvent&)> listener) {
  listener_ = std::move(listener);
  if (report_) report_({{"call", "init"}, {"provider", provider}, {"appId", appId}});
  // The listener hears this before init() returns.
  deliver({AdEvent::Phase::Init, false, ""});
}

void LocalAdService::show(const std::string& kind) {
  if (report_) report_({{"call", "show"}, {"kind", kind}});
  if (phase_ != Phase::Idle) {
    // One ad at a time, as a network has it; the one on its way goes on.
    if (report_) report_({{"call", "busy"}});
    return;
  }
  switch (options_.mode) {
    case AdMode::Fail:
      // A failed start is a Started event with isError set. The phase stays Idle, so no Ended
      // follows and the next show() is tried afresh.
      deliver({AdEvent::Phase::Started, true, "no video available"});
      return;
    case AdMode::Slow:
      phase_ = Phase::Waiting;
      since_ = timers_.now();
      if (report_) report_({{"call", "wait"}, {"ms", options_.slowMs}});
      timers_.after(options_.slowMs, [this] { start(); });
      return;
    case AdMode::Ok:
      break;
  }
  start();
}

void LocalAdService::start() {
  phase_ = Phase::Showing;
  since_ = timers_.now();
  // secondsLeft() never gives -1, so the first animate() is sure to write the countdown.
  shownSeconds_ = -1;
  sheet_ = overlay_.openSheet(kView, kSheet);
  const Stage& stage = overlay_.stage();
  const double W = stage.width(), H = stage.height();
  // Sizes are meant for a 320 by 480 stage and follow the tighter side: 640 by 720 gives min(2,
  // 1.5) = 1.5, so the shape of 70 becomes 105.
  const double scale = std::min(W / 320, H / 480);
  shapes_.clear();
  // Each shape drifts on a path of its own, slow enough to follow, turning as it goes.
  const double sizes[] = {70, 46, 58, 38, 64, 30};
  for (int i = 0; i < 6; ++i) {
    const double s = sizes[i] * scale;
    auto rect = sheet_->insert(newRect({.width = s, .height = s, .color = kShapes[i]}));
    // The rates are in turns per millisecond: 0.00031 is one sway in about 3.2 seconds. Across and
    // down they differ for each shape, and odd shapes spin the other way.
    shapes_.push_back({rect, s, 0.00031 + 0.00007 * i, 0.00023 + 0.00005 * ((i * 3) % 5),
                       (i % 2 ? -1 : 1) * (0.02 + 0.006 * i), 1.1 * i});
  }
  sheet_->insert(newText({.text = "Advertisement",
                          .font = Overlay::kFont,
                          .size = 13 * scale,
                          .color = kHint,
                          .x = W / 2,
                          .y = 24 * scale}));
  countdown_ = sheet_->insert(newText({.font = Overlay::kFont,
                                       .size = 22 * scale,
                                       .color = kLabel,
                                       .x = W / 2,
                                       .y = H - 52 * scale}));
  const double barW = W * 0.7, barH = std::max(2.0, 4 * scale), barY = H - 28 * scale;
  sheet_->insert(newRect({.width = barW, .height = barH, .x = W / 2, .y = barY, .color = kTrack}));
  progress_ =
      sheet_->insert(newRect({.width = 0, .height = barH, .x = W / 2, .y = barY, .color = kLabel}));
  // Anchored at its left edge, the bar grows to the right only, so its x has to move from the
  // middle to the track's left end.
  progress_->setAnchor(0, 0.5);
  progress_->setX(W / 2 - barW / 2);
  // Drawn once by hand, as the repeating timer would leave the countdown empty until its first
  // tick.
  animate();
  timers_.every(kFrameMs, [this] { animate(); });
  timers_.after(options_.lengthMs, [this] { finish(); });
  // Told last, when the sheet and timers stand: a listener that calls show() from here gets the
  // busy answer.
  deliver({AdEvent::Phase::Started, false, ""});
}

int LocalAdService::secondsLeft() const {
  // With 14000.3 ms left the slack gives 14, where plain rounding up would give 15; with 0.4 ms
  // left it gives 0.
  const TimeMs left = std::max(0.0, options_.lengthMs - (timers_.now() - since_));
  // Half a millisecond of slack for the sums of frame steps.
  return std::max(0, static_cast<int>(std::ceil((left - 0.5) / 1000)));
}

// Holding a sheet is not enough: the overlay may have been closed or show another layer, which
// this ad must neither draw on nor close.
bool LocalAdService::sheetOpen() const {
  return sheet_ && overlay_.isOpen() && overlay_.layer() == sheet_;
}

void LocalAdService::animate() {
  // Only the drawing stops without the sheet; the end timer still runs and Ended still comes.
  if (!sheetOpen()) return;
  const Stage& stage = overlay_.stage();
  const double W = stage.width(), H = stage.height();
  // By the clock, not by the frame: the same instant looks the same at any frame rate.
  const double t = timers_.now() - since_;
  for (const Shape& s : shapes_) {
    // A turned square reaches about 0.71 of its side from its centre, so 0.75 keeps its corners
    // inside. Down the stage, the paths leave 50 free at the top and 90 at the bottom for the
    // texts and the bar.
    const double rx = W / 2 - s.size * 0.75, ry = (H - 140) / 2 - s.size * 0.75;
    s.rect->setPosition(W / 2 + rx * exact::sin(t * s.fx * 6.283 + s.phase),
                        H / 2 - 20 + ry * exact::sin(t * s.fy * 6.283 + 2 * s.phase));
    s.rect->setRotation(std::fmod(t * s.spin, 360.0));
  }
  const double k = std::clamp(t / options_.lengthMs, 0.0, 1.0);
  const double barW = W * 0.7;
  progress_->setSize(barW * k, progress_->height());
  const int left = secondsLeft();
  // Many frames share one whole second, so the text and the overlay's lines change only when the
  // number does.
  if (left != shownSeconds_) {
    shownSeconds_ = left;
    const std::string line = "Ad ends in " + std::to_string(left);
    countdown_->setText(line);
    overlay_.setLines({line});
  }
}

void LocalAdService::finish() {
  timers_.cancelAll();
  if (sheetOpen()) overlay_.close();
  sheet_.reset();
  shapes_.clear();
  countdown_.reset();
  progress_.reset();
  // Idle before the event goes out, so a listener may ask for the next ad from within Ended.
  phase_ = Phase::Idle;
  deliver({AdEvent::Phase::Ended, false, ""});
}

nlohmann::json LocalAdService::state() const {
  if (phase_ == Phase::Idle) return nullptr;
  // Each phase has its own length: 1500 ms into a wait of 4000, leftMs is 2500.
  const TimeMs length = phase_ == Phase::Waiting ? options_.slowMs : options_.lengthMs;
  return {{"phase", phase_ == Phase::Waiting ? "waiting" : "showing"},
          {"leftMs", std::max(0.0, length - (timers_.now() - since_))}};
}

void LocalAdService::deliver(AdEvent e) {
  // Reported before the listener runs, so calls it makes in turn are logged after their cause.
  if (report_) report_({{"call", "event"}, {"phase", phaseName(e.phase)}, {"isError", e.isError}});
  if (listener_) listener_(e);
}

}  // namespace plat
