#include "app/lastnet.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

namespace vexil {

namespace {

std::mutex netMutex;
LastNet net;
std::thread::id netThread;
std::atomic<bool> falling{false};

std::string whatOf(const std::exception_ptr& e) {
  if (!e) return "terminate called without an exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
  }
  return "an exception of an unknown type";
}

[[noreturn]] void onTerminate() {
  // A second fault while the first is told, or on another thread meanwhile, ends at once.
  if (falling.exchange(true)) std::_Exit(kUncaughtStatus);
  const std::string what = whatOf(std::current_exception());
  std::cerr << "vexil: ended by an uncaught error: " << what << std::endl;
  LastNet n;
  bool here = false;
  {
    std::lock_guard<std::mutex> lock(netMutex);
    n = net;
    here = std::this_thread::get_id() == netThread;
  }
  // The console and the writer are the game thread's: a fault on another thread (the
  // writer's own) leaves them alone.
  if (here) {
    if (n.say) n.say("uncaught error: " + what);
    if (n.writer) n.writer->flush();
  }
  std::fflush(nullptr);
  std::_Exit(kUncaughtStatus);
}

}  // namespace

LastNetScope::LastNetScope(LastNet n) {
  std::lock_guard<std::mutex> lock(netMutex);
  net = std::move(n);
  netThread = std::this_thread::get_id();
  std::set_terminate(onTerminate);
}

LastNetScope::~LastNetScope() {
  std::lock_guard<std::mutex> lock(netMutex);
  net = {};
}

}  // namespace vexil
