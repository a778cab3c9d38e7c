#include "platform/ads.h"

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
}  // namespace

void LocalAdService::init(const std::string& provider, const std::string& appId,
                          std::function<void(const AdEvent&)> listener) {
  listener_ = std::move(listener);
  if (report_) report_({{"call", "init"}, {"provider", provider}, {"appId", appId}});
  deliver({AdEvent::Phase::Init, false, ""});
}

void LocalAdService::show(const std::string& kind) {
  if (report_) report_({{"call", "show"}, {"kind", kind}});
  if (!available) {
    deliver({AdEvent::Phase::Started, true, "no video available"});
    return;
  }
  deliver({AdEvent::Phase::Started, false, ""});
  timers_.after(lengthMs, [this] { deliver({AdEvent::Phase::Ended, false, ""}); });
}

void LocalAdService::deliver(AdEvent e) {
  if (report_) report_({{"call", "event"}, {"phase", phaseName(e.phase)}, {"isError", e.isError}});
  if (listener_) listener_(e);
}

}  // namespace plat
