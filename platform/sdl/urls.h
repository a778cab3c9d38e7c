// Web addresses handed to the desktop's opener (xdg-open on Linux) off the game's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

// Opens addresses with a program of the desktop, each in a child process that a thread of its
// own waits for, so that no frame waits for a browser. What could not be opened is kept for
// the game's thread to take.
class UrlOpener {
 public:
  // `program` is looked up on PATH and given the address as its one argument.
  explicit UrlOpener(std::string program = "xdg-open");
  // Starts opening url and returns at once.
  void open(const std::string& url);
  // The addresses whose opening failed since the last call, in the order they failed.
  std::vector<std::string> failed();

 private:
  struct Shared;
  std::string program_;
  std::shared_ptr<Shared> shared_;  // outlives the opener while a child is waited for
};

}  // namespace plat
