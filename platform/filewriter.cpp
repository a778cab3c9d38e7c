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

bool FileWriter::write(const std::string& name, std::string text) {
  return hand({.name = name, .text = std::move(text)});
}

bool FileWriter::save(const std::string& name, Save save) {
  return hand({.name = name,
               .text = std::move(save.text),
               .put = std::move(save.put),
               .alsoShows = std::move(save.alsoShows)});
}

void FileWriter::write(const std::string& name, std::function<std::string()> make) {
  hand({.name = name,
        .make = std::make_shared<const std::function<std::string()>>(std::move(make))});
}

void FileWriter::remove(const std::string& name) {
  hand({.name = name});
}

bool FileWriter::hand(Job job) {
  if (mode_ == Mode::Inline) {
    // A throw from the disk layer (a test's simulated crash) leaves the job undone, as a
    // dying process would.
    const bool ok = perform(job);
    finish(job, ok);
    return ok;
  }
  {
    std::lock_guard lock(mutex_);
    job.order = ++handed_;
    if (!waiting_.count(job.name)) order_.push_back(job.name);
    const std::string name = job.name;
    waiting_[name] = std::move(job);
    // Started on first use, so that a run that writes nothing has no thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
  return true;
}

bool FileWriter::perform(Job& job) {
  if (job.make) job.text = (*job.make)();
  if (job.put) return job.put(files_);
  return job.text ? files_.write(job.name, *job.text) : files_.remove(job.name);
}

void FileWriter::finish(const Job& job, bool ok) {
  std::function<void(const std::string&)> told;
  {
    std::lock_guard lock(mutex_);
    ++done_;
    if (ok) {
      failed_.erase(job.name);
      for (const auto& [name, text] : job.alsoShows) failed_.erase(name);
    } else {
      ++failures_;
      failed_[job.name] = job.text;
      told = told_;
    }
  }
  if (told) told(job.name);
}

std::optional<FileWriter::Shown> FileWriter::shown(const std::string& name) const {
  std::optional<Shown> best;
  auto consider = [&](const Job& job) {
    if (best && best->order > job.order) return;
    if (job.name == name) {
      best = Shown{job.order, job.text, job.make};
      return;
    }
    for (const auto& [also, text] : job.alsoShows) {
      if (also == name) best = Shown{job.order, text, nullptr};
    }
  };
  if (inFlight_) consider(*inFlight_);
  for (const auto& [n, job] : waiting_) consider(job);
  return best;
}

std::optional<std::string> FileWriter::read(const std::string& name) const {
  std::shared_ptr<const std::function<std::string()>> make;
  {
    std::lock_guard lock(mutex_);
    if (auto s = shown(name)) {
      if (!s->make) return s->text;
      make = s->make;
    } else if (auto it = failed_.find(name); it != failed_.end()) {
      return it->second;
    }
  }
  if (make) return (*make)();
  return files_.read(name);
}

Files::Read FileWriter::readFile(const std::string& name, std::size_t limit) const {
  bool ours = false;
  {
    std::lock_guard lock(mutex_);
    ours = shown(name) || failed_.count(name);
  }
  // Nothing of ours is there for the name: the disk is the truth, and since only the game's
  // thread hands over writes, none can begin for it meanwhile.
  if (!ours) return files_.readFile(name, limit);
  auto text = read(name);
  if (!text) return {};
  return {Files::Found::Text, std::move(*text)};
}

void FileWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return order_.empty() && !inFlight_; });
}

int FileWriter::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

std::uint64_t FileWriter::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

void FileWriter::onFailure(std::function<void(const std::string& name)> told) {
  std::lock_guard lock(mutex_);
  told_ = std::move(told);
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
    Job job = *inFlight_;
    lock.unlock();
    const bool ok = perform(job);
    finish(job, ok);
    lock.lock();
    inFlight_.reset();
    if (order_.empty()) idle_.notify_all();
  }
}

}  // namespace plat
