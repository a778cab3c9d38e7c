// A listening that ends with its owner, as a timer group's timers do.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace plat {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
  Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Stops listening; nothing reaches the listener from then on, not even later in the same
  // round of news.
  void reset() {
    if (auto end = std::exchange(end_, nullptr)) end();
  }
  explicit operator bool() const { return bool(end_); }

 private:
  std::function<void()> end_;
};

// The subscriptions of one owner (a screen, a part of one), ended together.
class Subscriptions {
 public:
  void add(Subscription s) { list_.push_back(std::move(s)); }
  // Ends every one, the latest first.
  void clear() {
    while (!list_.empty()) list_.pop_back();
  }

 private:
  std::vector<Subscription> list_;
};

}  // namespace plat
