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
  hand({name, std::move(text), nullptr});
}

void FileWriter::write(const std::string& name, std::function<std::string()> make) {
  hand({name, std::nullopt, std::make_shared<const std::function<std::string()>>(std::move(make))});
}

void FileWriter::remove(const std::string& name) {
  hand({name, std::nullopt, nullptr});
}

void FileWriter::hand(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!waiting_.count(job.name)) order_.push_back(job.name);
    const std::string name = job.name;
    waiting_[name] = std::move(job);
    // Started on first use, so that a run that writes nothing has no thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

std::optional<std::string> FileWriter::read(const std::string& name) const {
  std::shared_ptr<const std::function<std::string()>> make;
  {
    std::lock_guard lock(mutex_);
    const Job* job = nullptr;
    if (auto it = waiting_.find(name); it != waiting_.end()) {
      job = &it->second;
    } else if (inFlight_ && inFlight_->name == name) {
      job = &*inFlight_;
    }
    if (job && !job->make) return job->text;
    if (job) make = job->make;
  }
  if (make) return (*make)();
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
    const auto make = inFlight_->make;
    std::optional<std::string> text = inFlight_->text;
    lock.unlock();
    if (make) text = (*make)();
    const bool ok = text ? files_.write(name, *text) : files_.remove(name);
    lock.lock();
    if (!ok) ++failures_;
    inFlight_.reset();
    if (order_.empty()) idle_.notify_all();
  }
}

}  // namespace plat
