#include "platform/connect.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <system_error>

#include "platform/desktop/net.h"

namespace plat {

namespace {

// A connect on a thread of its own, which an eventfd wakes to cut it short.
struct TcpJob : CheckJob {
  TcpJob() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TcpJob() override {
    if (wake >= 0) close(wake);
  }
  TcpJob(const TcpJob&) = delete;
  TcpJob& operator=(const TcpJob&) = delete;

  bool done() const override { return finished.load(); }
  bool connected() const override { return reached.load(); }
  void stop() override {
    if (wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wake, &one, sizeof one);
  }

  std::atomic<bool> finished{false};
  std::atomic<bool> reached{false};
  const int wake;
};

}  // namespace

CheckId ConnectionChecks::connect(const Endpoint& to, int timeoutMs, Answer answer) {
  auto job = std::make_shared<TcpJob>();
  std::thread thread;
  try {
    thread = std::thread([job, to, timeoutMs] {
      job->reached = tcpConnectWithTimeout(to.host, to.port, timeoutMs, job->wake);
      job->finished = true;
    });
  } catch (const std::system_error&) {
    // No thread to be had: no connection either, as far as the game can tell.
    return known(false, std::move(answer));
  }
  return add(std::move(job), std::move(thread), std::move(answer));
}

}  // namespace plat
