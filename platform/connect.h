// Connectivity checks made off the game's thread, whose answers come back on it as events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "platform/services.h"

namespace plat {

/// A handle to one check; cancelling a delivered or cancelled check is a checked no-op.
struct CheckId {
  std::uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const CheckId&) const = default;
};

/// One check under way, as a backend runs it: a connect on a thread of its own, or a request of
/// the page's. Its answer is read on the game's thread once it is done.
struct CheckJob {
  virtual ~CheckJob() = default;
  virtual bool done() const = 0;
  virtual bool connected() const = 0;
  /// Cuts the check short; its answer no longer matters.
  virtual void stop() = 0;
};

/// The checks under way. A connect runs on a thread of its own and only ever touches what it
/// shares with this list, so nothing waits for it: not a frame, not a cancel, not the end.
class ConnectionChecks {
 public:
  using Answer = std::function<void(bool connected)>;

  ConnectionChecks() = default;
  /// Cancels every check; a connect still under way is woken and ends on its own, unheard.
  ~ConnectionChecks();
  ConnectionChecks(const ConnectionChecks&) = delete;
  ConnectionChecks& operator=(const ConnectionChecks&) = delete;

  /// Connects to `to` within timeoutMs, then closes; the answer comes from a later deliver().
  CheckId connect(const Endpoint& to, int timeoutMs, Answer answer);
  /// A check whose answer is known already; it still arrives at the next deliver().
  CheckId known(bool connected, Answer answer);
  /// The check's answer never comes; a connect under way is cut short.
  void cancel(CheckId id);
  /// The handle the next check will get: what deliver() is told to stop at.
  CheckId nextId() const { return {next_}; }
  /// Runs the answers that are in of the checks asked before `before`, in the order they were
  /// asked. Checks asked for meanwhile (by an answer) wait for the next call.
  void deliver(CheckId before = {UINT64_MAX});
  /// Checks whose answer has not come yet, cancelled ones not counted.
  std::size_t pending() const;

 private:
  struct Entry {
    CheckId id;
    std::shared_ptr<CheckJob> job;
    std::thread thread;
    Answer answer;
    bool cancelled = false;
  };
  CheckId add(std::shared_ptr<CheckJob> job, std::thread thread, Answer answer);
  // Drops finished entries that nobody waits for.
  void sweep();

  std::list<Entry> entries_;
  std::uint64_t next_ = 1;
};

}  // namespace plat
