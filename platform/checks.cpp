// The list of connectivity checks, the same for every backend; how a check is made is the
// backend's (platform/desktop/connect.cpp, platform/web/connect.cpp).
#include <algorithm>
#include <vector>

#include "platform/connect.h"

namespace plat {

namespace {

struct Known : CheckJob {
  explicit Known(bool c) : connected_(c) {}
  bool done() const override { return true; }
  bool connected() const override { return connected_; }
  void stop() override {}
  const bool connected_;
};

}  // namespace

ConnectionChecks::~ConnectionChecks() {
  for (Entry& e : entries_) {
    if (!e.job->done()) e.job->stop();
    if (!e.thread.joinable()) continue;
    // A job still under way is shared with its thread, which lets it go when it ends.
    if (e.job->done()) {
      e.thread.join();
    } else {
      e.thread.detach();
    }
  }
}

CheckId ConnectionChecks::add(std::shared_ptr<CheckJob> job, std::thread thread, Answer answer) {
  const CheckId id{next_++};
  entries_.push_back({id, std::move(job), std::move(thread), std::move(answer)});
  return id;
}

CheckId ConnectionChecks::known(bool connected, Answer answer) {
  return add(std::make_shared<Known>(connected), std::thread(), std::move(answer));
}

void ConnectionChecks::cancel(CheckId id) {
  for (Entry& e : entries_) {
    if (e.id != id || e.cancelled) continue;
    e.cancelled = true;
    e.answer = nullptr;
    if (!e.job->done()) e.job->stop();
  }
  sweep();
}

void ConnectionChecks::sweep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->cancelled && it->job->done()) {
      if (it->thread.joinable()) it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ConnectionChecks::deliver(CheckId before) {
  std::vector<CheckId> ready;
  for (const Entry& e : entries_)
    if (!e.cancelled && e.id.value < before.value && e.job->done()) ready.push_back(e.id);
  for (CheckId id : ready) {
    // An answer may have cancelled this one, or asked for new checks.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const Entry& e) { return e.id == id && !e.cancelled; });
    if (it == entries_.end()) continue;
    if (it->thread.joinable()) it->thread.join();
    Answer answer = std::move(it->answer);
    const bool connected = it->job->connected();
    entries_.erase(it);
    if (answer) answer(connected);
  }
  sweep();
}

std::size_t ConnectionChecks::pending() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.cancelled; }));
}

}  // namespace plat
