/*
 * Runs each TCP connect on its own thread and holds the result until deliver() is called.
 * connect() and known() both queue an entry through add(); a worker writes only to the job it
 * shares with its entry, and deliver() later joins the thread and calls the answer. The list and
 * the id counter have no lock, so calls on one object belong on one thread.
 */
#include "platform/connect.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <vector>

namespace plat {

struct ConnectionChecks::Job {
  Job() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Job() {
    if (wake >= 0) close(wake);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // The written count stays readable because nobody reads it back, so a poll that starts after the
  // wake still sees it.
  void wakeUp() const {
    if (wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wake, &one, sizeof one);
  }

  std::atomic<bool> done{false};
  std::atomic<bool> connected{false};
  const int wake;
};

ConnectionChecks::~ConnectionChecks() {
  for (Entry& e : entries_) {
    // Entries from known() hold no thread. A std::thread destroyed while still joinable would end
    // the program.
    if (!e.thread.joinable()) continue;
    if (e.job->done.load()) {
      e.thread.join();
    } else {
      // Its job is shared with the thread, which lets it go when it ends.
      e.job->wakeUp();
      e.thread.detach();
    }
  }
}

CheckId ConnectionChecks::add(std::shared_ptr<Job> job, std::thread thread, Answer answer) {
  const CheckId id{next_++};
  entries_.push_back({id, std::move(job), std::move(thread), std::move(answer)});
  return id;
}

CheckId ConnectionChecks::connect(const Endpoint& to, int timeoutMs, Answer answer) {
  auto job = std::make_shared<Job>();
  std::thread thread;
  try {
    thread = std::thread([job, to, timeoutMs] {
      // The result is stored before done, so whoever sees done set can rely on connected.
      job->connected = tcpConnectWithTimeout(to.host, to.port, timeoutMs, job->wake);
      job->done = true;
    });
  } catch (const std::system_error&) {
    // No thread to be had: no connection either, as far as the game can tell.
    return known(false, std::move(answer));
  }
  return add(std::move(job), std::move(thread), std::move(answer));
}

CheckId ConnectionChecks::known(bool connected, Answer answer) {
  auto job = std::make_shared<Job>();
  job->connected = connected;
  job->done = true;
  return add(std::move(job), std::thread(), std::move(answer));
}

void ConnectionChecks::cancel(CheckId id) {
  for (Entry& e : entries_) {
    if (e.id != id || e.cancelled) continue;
    e.cancelled = true;
    e.answer = nullptr;
    e.job->wakeUp();
  }
  sweep();
}

void ConnectionChecks::sweep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Joining only once done is set keeps the caller from waiting out a connect.
    if (it->cancelled && it->job->done.load()) {
      if (it->thread.joinable()) it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ConnectionChecks::deliver(CheckId before) {
  // Ids are gathered first because answers may change the list as they run. With before at 5,
  // checks 1 to 4 qualify.
  std::vector<CheckId> ready;
  for (const Entry& e : entries_)
    if (!e.cancelled && e.id.value < before.value && e.job->done.load()) ready.push_back(e.id);
  for (CheckId id : ready) {
    // An answer may have cancelled this one, or asked for new checks.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const Entry& e) { return e.id == id && !e.cancelled; });
    if (it == entries_.end()) continue;
    if (it->thread.joinable()) it->thread.join();
    Answer answer = std::move(it->answer);
    const bool connected = it->job->connected.load();
    // The entry goes before the call, so pending() no longer counts this check while its answer
    // runs.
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
