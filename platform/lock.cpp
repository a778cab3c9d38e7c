/*
 * Lets one process at a time use a data folder by holding three descriptors. take() locks the
 * folder, then the file in it, and last binds the name from holdName(); one held elsewhere ends
 * the attempt. Each descriptor goes into the FolderLock as soon as it is opened, so an early
 * return gives back what was taken. Moves hand the descriptors on, with -1 for none.
 */
#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/socket.h>
#include <sys/un.h>
#endif

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/md5.h"

namespace plat {

namespace {

// Held by this process alone, in the kernel's abstract namespace: no file stands for it, so
// nothing in the folder can be deleted to free it. -1 with errno EADDRINUSE when another
// process holds it; -1 with any other errno where there is no such namespace to use.
int holdName(const std::filesystem::path& dir) {
#if defined(__linux__)
  std::error_code ec;
  // Resolved, so that a relative path or a symbolic link to the folder gives the same name.
  const auto real = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, ec), ec);
  const std::string name = "vexil-" + std::to_string(::getuid()) + "-" +
                           md5Hex(ec ? dir.lexically_normal().string() : real.string());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The zero byte left at sun_path[0] marks an abstract name, and len ends it: for user 1000 the
  // name is 6 + 4 + 1 + 32 = 43 bytes.
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return fd;
  // close() may change errno, which take() reads to tell a held name from other failures.
  const int err = errno;
  ::close(fd);
  errno = err;
  return -1;
#else
  (void)dir;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

std::optional<FolderLock> FolderLock::take(const std::filesystem::path& dir, Refused* refused,
                                           std::string* why) {
  auto refuse = [&](Refused r, std::string line) -> std::optional<FolderLock> {
    if (refused) *refused = r;
    if (why) *why = std::move(line);
    return std::nullopt;
  };
  auto unlockable = [&](int err, const char* hint) {
    return refuse(Refused::Unlockable, "Vexil cannot lock its data folder " + dir.string() + " (" +
                                           std::strerror(err) + ")" + hint + ".");
  };
  const auto held = [&] { return refuse(Refused::Held, "Vexil is already running."); };
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return unlockable(errno, "; check that it can be written to");
  FolderLock lock(-1, folder, -1);
  if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    return err == EWOULDBLOCK ? held() : unlockable(err, "");
  }
  // Non-blocking, so that a FIFO put in the lock's place cannot hold the launch.
  lock.file_ = ::openat(folder, kFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (lock.file_ < 0) return unlockable(errno, "; check that it can be written to");
  if (::flock(lock.file_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    return err == EWOULDBLOCK ? held() : unlockable(err, "");
  }
  lock.name_ = holdName(dir);
  // Any other failure is let through with name_ at -1, and the two file locks stand alone.
  if (lock.name_ < 0 && errno == EADDRINUSE) return held();
  return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : file_(other.file_), folder_(other.folder_), name_(other.name_) {
  // Otherwise the destructor of other would close descriptors that now belong here.
  other.file_ = other.folder_ = other.name_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    file_ = other.file_;
    folder_ = other.folder_;
    name_ = other.name_;
    other.file_ = other.folder_ = other.name_ = -1;
  }
  return *this;
}

void FolderLock::release() {
  // Closing is the whole unlock; -1 then keeps a second call from closing a number since reused.
  for (int* fd : {&name_, &file_, &folder_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

FolderLock::~FolderLock() {
  release();
}

}  // namespace plat
