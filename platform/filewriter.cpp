/*
 * Turns each hand-over into a Job and carries it to Files, at once on the caller's thread or
 * through a queue that one writer thread empties. A queued job moves from waiting_ to inFlight_
 * and, if it fails with no newer one waiting, to retry_, from where requeue() brings it back;
 * inline failures rest in failed_. Reads search these places before the disk. One mutex guards
 * them, and disk work, text makers and listeners run with it released.
 */
#include "platform/filewriter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kFirstRetry{1000}, kLongestRetry{4000};

std::string whole(const Files::Pieces& make) {
  std::string text;
  make([&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace

// The flush comes first because, once stopping_ is set, run() ends when the queue is empty and
// leaves retry_ alone. The join is outside the lock, which run() needs in order to return.
FileWriter::~FileWriter() {
  flushAtExit();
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

void FileWriter::writePieces(const std::string& name, Files::Pieces make) {
  hand({.name = name, .pieces = std::make_shared<const Files::Pieces>(std::move(make))});
}

void FileWriter::remove(const std::string& name) {
  // With no text, make, pieces or put, the job falls through perform() to the removal.
  hand({.name = name});
}

bool FileWriter::hand(Job job) {
  if (mode_ == Mode::Inline) {
    // A throw from the disk layer (a test's simulated crash) leaves the job undone, as a
    // dying process would.
    const bool ok = perform(job);
    finish(job, ok);
    tell();
    return ok;
  }
  {
    std::lock_guard lock(mutex_);
    job.order = ++handed_;
    // A newer text of the file replaces its failed one; the others go first, in their order.
    retry_.erase(job.name);
    requeue();
    // A text that replaces one still waiting takes the newest place: a save handed between
    // them may write the same file as a side, and the disk must end as the newest says.
    if (auto it = std::find(order_.begin(), order_.end(), job.name); it != order_.end())
      order_.erase(it);
    order_.push_back(job.name);
    const std::string name = job.name;
    waiting_[name] = std::move(job);
    // Started on first use, so that a run that writes nothing has no thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
  return true;
}

// A made text is stored in the job, so that finish() can keep it for a retry. put is asked before
// the text, since a job from save() carries both.
bool FileWriter::perform(Job& job) {
  if (job.make) job.text = (*job.make)();
  if (job.put) return job.put(files_);
  if (job.pieces) return files_.write(job.name, *job.pieces);
  return job.text ? files_.write(job.name, *job.text) : files_.remove(job.name);
}

// The listeners are copied under the lock and called after it, since mutex_ is not recursive and a
// listener that asks for unsaved() would lock it again.
void FileWriter::finish(Job job, bool ok) {
  const std::string file = job.name;
  std::function<void(const std::string&)> told;
  std::function<void()> recovered;
  {
    std::lock_guard lock(mutex_);
    ++done_;
    if (mode_ == Mode::Inline) {
      if (ok) {
        failed_.erase(job.name);
        for (const auto& [name, text] : job.alsoShows) failed_.erase(name);
      } else {
        ++failures_;
        failed_[job.name] = job.pieces ? whole(*job.pieces) : job.text;
        told = told_;
      }
    } else if (ok) {
      // What this job left in other files is newer than what an older failed one would show
      // there, or write there as a file of its own.
      for (const auto& shown : job.alsoShows) {
        const std::string& other = shown.first;
        // If this is job 5, a failed job 3 for the other file is dropped, while a failed job 7
        // stays.
        if (auto it = retry_.find(other); it != retry_.end() && it->second.order < job.order)
          retry_.erase(it);
        for (auto& [n, failed] : retry_) {
          if (failed.order > job.order) continue;
          std::erase_if(failed.alsoShows, [&](const auto& also) { return also.first == other; });
        }
      }
      if (retry_.empty()) backoff_ = kFirstRetry;
      if (failing_ && retry_.empty()) {
        failing_ = false;
        recovered = recovered_;
      }
    } else {
      ++failures_;
      told = told_;
      failing_ = true;
      // Unless a newer text of the file is already waiting, this one is written again; made
      // once, so that a retry writes what the game showed.
      if (!waiting_.count(job.name)) {
        job.make.reset();
        retry_[job.name] = std::move(job);
      }
      // Failures close together share one deadline: the first sets it and doubles the delay, the
      // others find it still ahead and leave both alone.
      if (nextRetry_ <= Clock::now()) {
        nextRetry_ = Clock::now() + backoff_;
        backoff_ = std::min(backoff_ * 2, kLongestRetry);
      }
    }
  }
  if (told) told(file);
  if (recovered) recovered();
}

// The caller holds the mutex. Jobs are pushed to the front newest first, say 5 and then 2, so that
// they leave as 2, 5. A failed job whose file has a newer one waiting is dropped by the final
// clear.
void FileWriter::requeue() {
  std::vector<Job*> jobs;
  for (auto& [name, job] : retry_) jobs.push_back(&job);
  std::sort(jobs.begin(), jobs.end(), [](Job* a, Job* b) { return a->order > b->order; });
  for (Job* job : jobs) {
    if (waiting_.count(job->name)) continue;
    order_.push_front(job->name);
    waiting_[job->name] = std::move(*job);
  }
  retry_.clear();
}

// The caller holds the mutex. Every job is looked at, since one for another file may show this
// name through alsoShows. The highest order wins, and within one job its own name goes before its
// side texts.
std::optional<FileWriter::Shown> FileWriter::shown(const std::string& name) const {
  std::optional<Shown> best;
  auto consider = [&](const Job& job) {
    if (best && best->order > job.order) return;
    if (job.name == name) {
      best = Shown{job.order, job.text, job.make, job.pieces};
      return;
    }
    for (const auto& [also, text] : job.alsoShows) {
      if (also == name) best = Shown{job.order, text, nullptr};
    }
  };
  if (inFlight_) consider(*inFlight_);
  for (const auto& [n, job] : waiting_) consider(job);
  for (const auto& [n, job] : retry_) consider(job);
  return best;
}

// The shared pointers keep the maker alive after the lock is released, even if the writer finishes
// the job meanwhile. A pending removal returns none instead of falling through to the disk.
std::optional<std::string> FileWriter::read(const std::string& name) const {
  std::shared_ptr<const std::function<std::string()>> make;
  std::shared_ptr<const Files::Pieces> pieces;
  {
    std::lock_guard lock(mutex_);
    if (auto s = shown(name)) {
      if (!s->make && !s->pieces) return s->text;
      make = s->make;
      pieces = s->pieces;
    } else if (auto it = failed_.find(name); it != failed_.end()) {
      return it->second;
    }
  }
  if (make) return (*make)();
  if (pieces) return whole(*pieces);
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

Files::Found FileWriter::readPieces(const std::string& name, std::size_t limit,
                                    const std::function<void(std::string_view)>& piece) const {
  bool ours = false;
  {
    std::lock_guard lock(mutex_);
    ours = shown(name) || failed_.count(name);
  }
  if (!ours) return files_.readPieces(name, limit, piece);
  auto text = read(name);
  if (!text) return Files::Found::Missing;
  piece(*text);
  return Files::Found::Text;
}

void FileWriter::note(std::string line) {
  std::lock_guard lock(mutex_);
  notes_.push_back(std::move(line));
}

void FileWriter::onNote(std::function<void(const std::string&)> say) {
  std::lock_guard lock(mutex_);
  say_ = std::move(say);
}

void FileWriter::tell() {
  std::vector<std::string> notes;
  std::function<void(const std::string&)> say;
  {
    std::lock_guard lock(mutex_);
    // Without a listener the notes stay queued for a later one; the swap below lets each be said
    // once.
    if (!say_) return;
    notes.swap(notes_);
    say = say_;
  }
  for (const std::string& line : notes) say(line);
}

void FileWriter::flush(std::chrono::milliseconds patience) {
  if (mode_ == Mode::Inline) return;
  wait(patience);
  tell();
}

// The first pass requeues failed jobs at once; later ones sleep first, for 50, 100, 200, 400 and
// then 500 ms, cut to the time left. With zero patience the second pass returns, so each job gets
// one more try.
void FileWriter::wait(std::chrono::milliseconds patience) {
  const auto giveUp = Clock::now() + patience;
  auto pause = std::chrono::milliseconds(50);
  std::unique_lock lock(mutex_);
  for (bool retried = false;; retried = true) {
    idle_.wait(lock, [this] { return order_.empty() && !inFlight_; });
    if (retry_.empty()) return;
    if (retried) {
      const auto now = Clock::now();
      if (now >= giveUp) return;
      lock.unlock();
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, giveUp - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(500));
      lock.lock();
    }
    requeue();
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
  }
}

void FileWriter::flushAtExit(std::chrono::milliseconds patience) {
  if (mode_ == Mode::Inline) return;
  bool again = false;
  {
    std::lock_guard lock(mutex_);
    // Equal counts mean nothing was handed over since the last exit flush. So when the app has
    // already waited for a dead disk, the destructor does not wait for it again.
    if (exitFlushed_) {
      if (handed_ == handedAtExit_) return;
      again = true;
    }
  }
  flush(again ? std::chrono::milliseconds(0) : patience);
  std::lock_guard lock(mutex_);
  exitFlushed_ = true;
  handedAtExit_ = handed_;
}

std::vector<std::string> FileWriter::unsaved() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, job] : retry_) names.push_back(name);
  for (const auto& [name, text] : failed_) names.push_back(name);
  return names;
}

// A failing store below adds one but has no file name, so this can be 1 while unsaved() is empty.
std::size_t FileWriter::pending() const {
  std::lock_guard lock(mutex_);
  return retry_.size() + failed_.size() + (belowFailing_ ? 1 : 0);
}

bool FileWriter::idle() const {
  std::lock_guard lock(mutex_);
  return waiting_.empty() && !inFlight_ && retry_.empty() && failed_.empty() && !belowFailing_;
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

void FileWriter::onRecovery(std::function<void()> told) {
  std::lock_guard lock(mutex_);
  recovered_ = std::move(told);
}

// Each failure is told, but a success only when it follows one: the exchange reads the flag and
// clears it.
void FileWriter::storedBelow(bool ok) {
  std::function<void(const std::string&)> told;
  std::function<void()> recovered;
  {
    std::lock_guard lock(mutex_);
    if (!ok) {
      ++failures_;
      belowFailing_ = true;
      told = told_;
    } else if (std::exchange(belowFailing_, false)) {
      recovered = recovered_;
    }
  }
  if (told) told(files_.dir().string());
  if (recovered) recovered();
}

void FileWriter::run() {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return stopping_ || !order_.empty(); };
  for (;;) {
    if (retry_.empty()) {
      wake_.wait(lock, ready);
    } else if (!wake_.wait_until(lock, nextRetry_, ready)) {
      // The deadline moves on before the retries run, so their failures find it ahead and do not
      // double the delay again. On a disk that fails at once, tries come about 1, 3, 7 and 11
      // seconds after the first failure.
      nextRetry_ = Clock::now() + backoff_;
      backoff_ = std::min(backoff_ * 2, kLongestRetry);
      requeue();
    }
    // Stopping, and nothing is left to write; a flush has already tried the failed ones.
    if (order_.empty()) return;
    const std::string name = order_.front();
    order_.pop_front();
    // The job changes place under one lock, so a read finds it in waiting_ or here. perform() gets
    // a copy, as it may fill in the text while another thread reads inFlight_.
    inFlight_ = std::move(waiting_.at(name));
    waiting_.erase(name);
    Job job = *inFlight_;
    lock.unlock();
    const bool ok = perform(job);
    finish(job, ok);
    lock.lock();
    // Cleared only after finish(), which by then has put a failed job in retry_; the other way
    // round, a read in between could fall through to the old file.
    inFlight_.reset();
    if (order_.empty()) idle_.notify_all();
  }
}

}  // namespace plat
