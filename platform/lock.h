#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plat {

// One copy of the game per data folder, held for as long as the object lives. Three locks
// stand for one: an exclusive advisory lock on a file in the folder, one on the folder itself,
// and, on Linux, a name of the folder's path that only one process can hold. Deleting the file
// leaves the folder's; removing and making the folder again leaves the name. The kernel drops
// all three when the process dies, so a crash never leaves the folder locked.
class FolderLock {
 public:
  static constexpr const char* kFile = "vexil.lock";
  enum class Refused { Held, Unlockable };

  // Takes the lock, making the folder when it is missing. On refusal, `why` says it in one
  // line a player can act on.
  static std::optional<FolderLock> take(const std::filesystem::path& dir, Refused* refused,
                                        std::string* why);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  FolderLock(int file, int folder, int name) : file_(file), folder_(folder), name_(name) {}
  void release();
  int file_ = -1, folder_ = -1, name_ = -1;
};

}  // namespace plat
