/*
 * Plays each claimed run in a separate process, so that a crash or endless loop costs one run and
 * not the server. Worker threads claim a job, pass its replay to verifyInChild and write the
 * verdict back under the owner name they claimed it with. The child is this same program: it gets
 * the replay through one pipe and answers in JSON through another, read until end of file, a size
 * cap or the deadline. How the child ended is judged before its text.
 */
#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>

namespace vexil::server {

namespace {

Reached failed(std::string why) {
  Reached r;
  r.reason = std::move(why);
  return r;
}

// A pipe may take fewer bytes than it is offered, so each write goes on from `done`.
bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

Reached verifyInChild(const std::string& replay, const std::filesystem::path& self,
                      const std::filesystem::path& assets, const ChildLimits& limits) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of children that other workers start; a stray write end
  // there would hold back end of file.
  if (::pipe2(in, O_CLOEXEC) != 0) return failed("the server could not start a verifier");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return failed("the server could not start a verifier");
  }
  // Built before the fork, since allocating in the child could wait on a lock another thread held;
  // argv points into them.
  const std::string selfText = self.string(), assetsText = assets.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec: this process has the server's threads' memory.
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close_range(3, ~0U, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // The soft limit sends SIGXCPU and the hard one, a second later, SIGKILL: 120 gives 120 and
    // 121.
    const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef VEXIL_SANITIZED
    const rlimit mem{rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
    ::setrlimit(RLIMIT_AS, &mem);
#endif
    const rlimit files{64 << 20, 64 << 20};
    ::setrlimit(RLIMIT_FSIZE, &files);
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    const char* argv[] = {selfText.c_str(), "--verify-child", "--assets", assetsText.c_str(),
                          nullptr};
    ::execv(selfText.c_str(), const_cast<char**>(argv));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return failed("the server could not start a verifier");
  }
  // The child reads the whole replay before it writes a byte, so the two never wait on
  // each other.
  writeAll(in[1], replay);
  ::close(in[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
  std::string text;
  bool timedOut = false;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    // Waiting at most a second at a time keeps the value within int and brings the loop back to
    // the deadline check.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, std::size_t(n));
    // Past 1 MiB reading stops; closing the pipe then makes a child that still writes die of
    // SIGPIPE.
    if (text.size() > (1 << 20)) break;
  }
  ::close(out[0]);
  // The child is not reaped yet, so its pid cannot have passed to another process.
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the signal, because the SIGKILL sent above would otherwise read as too much
  // computing time.
  if (timedOut) return failed("the replay took longer than the server lets a run play");
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGKILL)
      return failed("the replay used more computing time than the server lets a run use");
    return failed(std::string("the game stopped while playing the replay (") + strsignal(sig) +
                  ")");
  }
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || j.is_discarded()) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 70)
      return failed("the game failed while playing the replay");
    return failed("the game could not play the replay (it ran out of memory or failed)");
  }
  try {
    return reachedFrom(j);
  } catch (const std::exception&) {
    return failed("the verifier answered something the server cannot read");
  }
}

Verifiers::Verifiers(Store& store, Options options) : store_(store), o_(std::move(options)) {
  for (int i = 0; i < o_.workers; ++i) threads_.emplace_back([this, i] { work(i); });
}

// A replay being played is not cut short: join waits until its worker next looks at stop_.
Verifiers::~Verifiers() {
  stop_ = true;
  for (auto& t : threads_) t.join();
}

void Verifiers::work(int n) {
  const std::string owner = o_.owner + "/" + std::to_string(n);
  auto idle = [this](int ms) {
    for (int waited = 0; waited < ms && !stop_; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  while (!stop_) {
    try {
      const auto job = store_.claim(owner, o_.leaseSeconds);
      if (!job) {
        idle(o_.idleMs);
        continue;
      }
      std::cerr << "vexil-server: verifying run " << job->seq << "\n" << std::flush;
      const Reached r = verifyInChild(job->replay, o_.self, o_.assets, o_.limits);
      // The store may be down for a while: what was found is kept until it can be written.
      for (;;) {
        try {
          const std::string status = store_.finish(*job, owner, r);
          std::cerr << "vexil-server: run " << job->seq << " " << status << "\n" << std::flush;
          break;
        } catch (const DbUnavailable&) {
          // Gives up the result when stopping, or a store that stays down would block the
          // destructor's join.
          if (stop_) break;
          idle(1000);
        }
      }
    } catch (const DbUnavailable&) {
      idle(1000);
    } catch (const std::exception& e) {
      // Caught here because an exception that leaves a thread's function ends the whole server
      // process.
      std::cerr << "vexil-server: a verifier failed: " << e.what() << "\n";
      idle(1000);
    }
  }
}

}  // namespace vexil::server
