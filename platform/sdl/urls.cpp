#include "platform/sdl/urls.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace plat {

struct UrlOpener::Shared {
  std::mutex mutex;
  std::vector<std::string> failed;
};

UrlOpener::UrlOpener(std::string program)
    : program_(std::move(program)), shared_(std::make_shared<Shared>()) {}

void UrlOpener::open(const std::string& url) {
  // Detached: the opener may take as long as the browser it starts, and a game that ends
  // meanwhile does not wait for it.
  std::thread([shared = shared_, program = program_, url] {
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()),
                               nullptr};
    pid_t pid = 0;
    bool ok = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    if (ok) {
      int status = 0;
      pid_t reaped = 0;
      do {
        reaped = waitpid(pid, &status, 0);
      } while (reaped < 0 && errno == EINTR);
      ok = reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (ok) return;
    std::lock_guard lock(shared->mutex);
    shared->failed.push_back(url);
  }).detach();
}

std::vector<std::string> UrlOpener::failed() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->failed, {});
}

}  // namespace plat
