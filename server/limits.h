// Rate limits: a token bucket per key (a player, an address), refilled with time.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vexil::server {

class RateLimiter {
 public:
  // `perSecond` tokens a second, at most `burst` saved up.
  RateLimiter(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
  // Takes a token for key; false when it has none left (the request is refused).
  bool take(const std::string& key);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  double rate_, burst_;
  std::mutex m_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::size_t sinceSweep_ = 0;
};

}  // namespace vexil::server
