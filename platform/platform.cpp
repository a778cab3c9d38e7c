#include "platform/platform.h"

namespace plat {

Platform::Platform(const Config& config, const Host& host, const Services& services)
    : device_(config.device),
      area_(config.area),
      assets_(config.assets),
      system_(host.system),
      audio_(host.audio),
      fonts_(host.fonts),
      transitions_([this] { return timers_.now(); }),
      random_(config.seed),
      stage_(area_.W, area_.H),
      files_(config.documents),
      images_(config.assets.string(), area_.scale, area_.suffix2xFrom, area_.suffix4xFrom),
      input_(stage_),
      scenes_(stage_),
      ads_(services.ads({timers_, transitions_,
                         [this](const nlohmann::json& j) {
                           if (observer) observer("ad", j);
                         }})),
      gameService_(services.gameService({timers_, transitions_, [this](const nlohmann::json& j) {
                                           if (observer) observer("gameservice", j);
                                         }})) {
  scenes_.onEnter = [this](const std::string& name) {
    if (observer) observer("scene", {{"name", name}});
  };
  stage_.setFonts(&fonts_);
  images_.setWarning([this](const std::string& w) { system_.console(w); });
}

Platform::~Platform() = default;

void Platform::frame(TimeMs now) {
  const TimeMs dt = now - now_;
  now_ = now;
  timers_.update(now);
  transitions_.update(now);
  stage_.update(now);
  frames.any(FrameEvent{now, dt});
  scenes_.update(now);
}

}  // namespace plat
