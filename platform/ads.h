#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/group.h"
#include "platform/platform.h"
#include "platform/services.h"

namespace plat {

/// How the local ad service behaves: every ad plays, none can start (as with no connection or
/// no video to show), or each starts only after a wait (a slow network).
enum class AdMode { Ok, Fail, Slow };
/// The mode of a name ("ok", "fail", "slow"); none for any other.
std::optional<AdMode> adModeNamed(std::string_view name);

/// How a local ad service is set up beyond what the platform hands every service.
struct LocalAdOptions {
  AdMode mode = AdMode::Ok;
  TimeMs lengthMs = 15000;  // from the start of an ad to its end
  TimeMs slowMs = 4000;     // the wait before an ad starts in the slow mode
};

/// The desktop's own video ad network. An ad is a full-screen sheet the platform draws over
/// the app in its overlay (shapes drifting across it and the seconds still to go), with no way
/// to skip it: every touch and key, the back key too, is the ad's while it runs. Every call and
/// event is reported.
class LocalAdService : public AdService {
 public:
  explicit LocalAdService(const ServiceContext& context, LocalAdOptions options = {});
  ~LocalAdService() override;
  LocalAdService(const LocalAdService&) = delete;
  LocalAdService& operator=(const LocalAdService&) = delete;

  void init(const std::string& provider, const std::string& appId,
            std::function<void(const AdEvent&)> listener) override;
  void show(const std::string& kind) override;
  /// Null while idle, else {"phase": "waiting"|"showing", "leftMs": ...}.
  nlohmann::json state() const override;

  /// The name the sheet opens under in the overlay.
  static constexpr const char* kView = "ad";

 private:
  enum class Phase { Idle, Waiting, Showing };
  struct Shape {
    std::shared_ptr<Rect> rect;
    double size, fx, fy, spin, phase;
  };

  void start();
  void animate();
  void finish();
  void deliver(AdEvent e);
  // The seconds still to go, rounded up, as the countdown shows them.
  int secondsLeft() const;
  bool sheetOpen() const;

  TimerGroup timers_;  // the wait, the ad's end and its animation
  std::function<void(const nlohmann::json&)> report_;
  Overlay& overlay_;
  LocalAdOptions options_;
  std::function<void(const AdEvent&)> listener_;
  Phase phase_ = Phase::Idle;
  TimeMs since_ = 0;  // when the wait or the ad began
  std::shared_ptr<Group> sheet_;
  std::vector<Shape> shapes_;
  std::shared_ptr<Text> countdown_;
  std::shared_ptr<Rect> progress_;
  int shownSeconds_ = -1;
};

}  // namespace plat
