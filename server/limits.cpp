#include "server/limits.h"

#include <algorithm>

namespace vexil::server {

bool RateLimiter::take(const std::string& key) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(m_);
  // Full buckets say nothing a new one would not: drop them now and then, so that the map
  // stays the size of the keys active lately.
  if (++sinceSweep_ >= 10000) {
    sinceSweep_ = 0;
    std::erase_if(buckets_, [&](const auto& kv) {
      const double s = std::chrono::duration<double>(now - kv.second.at).count();
      return kv.second.tokens + s * rate_ >= burst_;
    });
  }
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!added) {
    const double s = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(burst_, b.tokens + s * rate_);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace vexil::server
