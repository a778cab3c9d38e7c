// The last net under the game: an exception that nothing caught ends the process with a
// message and a status of its own, after every save the game handed over is on disk, instead
// of an abort that leaves the writer's queue behind.
#pragma once

#include <functional>
#include <string>

#include "platform/filewriter.h"

namespace vexil {

// The status of a run that an uncaught exception ended.
inline constexpr int kUncaughtStatus = 70;

struct LastNet {
  plat::FileWriter* writer = nullptr;           // flushed, when the fault is on this thread
  std::function<void(const std::string&)> say;  // the run's console line (and the trace)
};

// Spreads the net for the rest of the process; it is taken up when the returned scope ends,
// before the writer and the console go.
class LastNetScope {
 public:
  explicit LastNetScope(LastNet net);
  ~LastNetScope();
  LastNetScope(const LastNetScope&) = delete;
  LastNetScope& operator=(const LastNetScope&) = delete;
};

}  // namespace vexil
