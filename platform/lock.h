#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plat {

// One copy of the game per data folder: an exclusive advisory lock on a file in the folder,
// held for as long as the object lives. The kernel drops it when the process dies, so a
// crash never leaves the folder locked.
class FolderLock {
 public:
  static constexpr const char* kFile = "vexil.lock";
  enum class Refused { Held, Unlockable };

  // Takes the lock, making the folder when it is missing. On refusal, `why` says it in one
  // line a player can act on.
  static std::optional<FolderLock> take(const std::filesystem::path& dir, Refused* refused,
                                        std::string* why);

  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace plat
