#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"

namespace plat {

// Writes files behind the game: the game thread hands over finished texts and goes on, one
// writer thread puts them on disk through Files, in the order they were handed over. A text
// still waiting is replaced by a newer one of the same file. Reads see the newest text handed
// over, written or not.
class FileWriter {
 public:
  explicit FileWriter(Files& files) : files_(files) {}
  // Every handed-over write is on disk (or failed) before the writer goes.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void write(const std::string& name, std::string text);
  // The text is made on the writer's thread, for a file too long to encode on the game's;
  // `make` must be safe to call from any thread (it should own what it reads).
  void write(const std::string& name, std::function<std::string()> make);
  // Removes the file after the writes handed over before it.
  void remove(const std::string& name);
  // The newest text handed over for name, else the file's own; none when it is gone.
  std::optional<std::string> read(const std::string& name) const;
  // Waits until everything handed over is done: before the app ends or goes to the background.
  void flush();
  // How many writes failed so far; failures are otherwise silent.
  int failures() const;

 private:
  struct Job {
    std::string name;
    std::optional<std::string> text;  // none: remove, unless it is made
    std::shared_ptr<const std::function<std::string()>> make;
  };
  void hand(Job job);
  void run();

  Files& files_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::string> order_;       // names waiting, oldest first
  std::map<std::string, Job> waiting_;  // by name: the newest job not yet begun
  std::optional<Job> inFlight_;         // the job being written now
  bool stopping_ = false;
  int failures_ = 0;
  std::thread thread_;
};

}  // namespace plat
