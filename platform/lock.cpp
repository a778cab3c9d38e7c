/*
 * Guards a folder with flock on a file inside it, through a descriptor the object owns. Closing
 * that descriptor releases the lock, and a moved-from object holds -1 so that it closes nothing.
 */
#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace plat {

std::optional<FolderLock> FolderLock::take(const std::filesystem::path& dir, Refused* refused,
                                           std::string* why) {
  auto refuse = [&](Refused r, std::string line) -> std::optional<FolderLock> {
    if (refused) *refused = r;
    if (why) *why = std::move(line);
    return std::nullopt;
  };
  std::error_code ec;
  // If the folder cannot be made, the open below fails and its errno supplies the message.
  std::filesystem::create_directories(dir, ec);
  const auto path = dir / kFile;
  // Non-blocking, so that a FIFO put in the lock's place cannot hold the launch.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    return refuse(Refused::Unlockable, "Vexil cannot lock its data folder " + dir.string() + " (" +
                                           std::strerror(errno) +
                                           "); check that it can be written to.");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock(fd);
  // Saved first because close may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return refuse(Refused::Held, "Vexil is already running.");
  return refuse(Refused::Unlockable, "Vexil cannot lock its data folder " + dir.string() + " (" +
                                         std::strerror(err) + ").");
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    // Releases the lock held so far before taking over the other.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderLock::~FolderLock() {
  // The file stays in the folder; its presence alone does not mean that the lock is held.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
