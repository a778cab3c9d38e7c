#include "platform/filewriter.h"

namespace plat {

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FileWriter::write(const std::string& name, std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (!waiting_.count(name)) order_.push_back(name);
    waiting_[name] = Job{name, std::move(text)};
    // Started on first use, so that a run that writes nothing has no thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void FileWriter::remove(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    if (!waiting_.count(name)) order_.push_back(name);
    waiting_[name] = Job{name, std::nullopt};
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

std::optional<std::string> FileWriter::read(const std::string& name) const {
  {
    std::lock_guard lock(mutex_);
    if (auto it = waiting_.find(name); it != waiting_.end()) return it->second.text;
    if (inFlight_ && inFlight_->name == name) return inFlight_->text;
  }
  return files_.read(name);
}

void FileWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return order_.empty() && !inFlight_; });
}

int FileWriter::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

void FileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !order_.empty(); });
    if (order_.empty()) return;  // stopping, and nothing is left to write
    const std::string name = order_.front();
    order_.pop_front();
    inFlight_ = std::move(waiting_.at(name));
    waiting_.erase(name);
    lock.unlock();
    const bool ok = inFlight_->text ? files_.write(name, *inFlight_->text) : files_.remove(name);
    lock.lock();
    if (!ok) ++failures_;
    inFlight_.reset();
    if (order_.empty()) idle_.notify_all();
  }
}

}  // namespace plat
