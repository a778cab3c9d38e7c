// The verifier workers every server process runs: they take pending runs from the store and
// play each in a child process under limits.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/play.h"
#include "server/store.h"

namespace vexil::server {

struct ChildLimits {
  int cpuSeconds = 120;               // CPU time of one replay
  long long memoryBytes = 2LL << 30;  // its address space
  int wallSeconds = 300;              // killed after this much real time, whatever it does
};

// Plays `replay` in a child process (this program again, with --verify-child) and says what
// it reached; a child that crashes, loops or runs out of its limits is a rejection that says so.
Reached verifyInChild(const std::string& replay, const std::filesystem::path& self,
                      const std::filesystem::path& assets, const ChildLimits& limits);

class Verifiers {
 public:
  struct Options {
    int workers = 2;
    int leaseSeconds = 600;
    int idleMs = 300;  // how long a worker that found nothing waits before it looks again
    ChildLimits limits;
    std::filesystem::path self, assets;
    std::string owner;  // this process, in the lease
  };
  Verifiers(Store& store, Options options);
  ~Verifiers();

 private:
  void work(int n);
  Store& store_;
  Options o_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace vexil::server
