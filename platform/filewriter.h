#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace plat {

// Writes files behind the game: the game thread hands over finished texts and goes on, one
// writer thread puts them on disk through Files, in the order they were handed over. A text
// still waiting is replaced by a newer one of the same file. Reads see the newest text handed
// over, written or not, so the game's own view never goes back.
//
// A write that fails is not dropped: its text stays the file's pending text and is written
// again at the next hand-over of any file, on a timer that backs off from one second to a
// few, and at every flush, until it succeeds or a newer text of the file replaces it. Retried
// writes keep their place before the later ones.
//
// Inline, every write is done at once on the caller's thread: for a platform without threads,
// and for tests that need a write on disk (or a simulated crash) when the call returns.
class FileWriter {
 public:
  enum class Mode { Behind, Inline };
  explicit FileWriter(Files& files, Mode mode = Mode::Behind) : files_(files), mode_(mode) {}
  // Every handed-over write is on disk (or failed) before the writer goes, as flushAtExit.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // A write that does more than replace one file, such as a record and the digest record that
  // guards it. `put` runs on the writer's thread in place of the plain write and says whether
  // it succeeded; it must own what it uses. `alsoShows` are the texts it leaves in other files,
  // which reads of those files see meanwhile.
  struct Save {
    std::string text;
    std::function<bool(Files&)> put;
    std::vector<std::pair<std::string, std::string>> alsoShows;
  };

  // False when the write is known to have failed, which only an inline writer can know at
  // once; behind the game a failure is told to onFailure.
  bool write(const std::string& name, std::string text);
  bool save(const std::string& name, Save save);
  // The text is made on the writer's thread, for a file too long to encode on the game's;
  // `make` must be safe to call from any thread (it should own what it reads).
  void write(const std::string& name, std::function<std::string()> make);
  // As that, but made in pieces and written as they come: for a text too long to hold whole
  // beside what it is made from. A read of the file meanwhile makes it whole.
  void writePieces(const std::string& name, Files::Pieces make);
  // Removes the file after the writes handed over before it.
  void remove(const std::string& name);

  // The newest text handed over for name, else the file's own; none when it is gone.
  std::optional<std::string> read(const std::string& name) const;
  // As Files::readFile, but seeing what read() sees.
  Files::Read readFile(const std::string& name, std::size_t limit) const;
  // As Files::readPieces, but seeing what read() sees.
  Files::Found readPieces(const std::string& name, std::size_t limit,
                          const std::function<void(std::string_view)>& piece) const;
  bool exists(const std::string& name) const { return read(name).has_value(); }

  // How long a flush at the background or the end goes on trying failed writes again: a disk
  // that fills for a moment gets a few seconds, a dead one does not hold the app for long.
  static constexpr std::chrono::milliseconds kFlushPatience{3000};
  // Waits until everything handed over is done, trying failed writes again for up to
  // `patience`: before the app ends or goes to the background. With none, each failed write
  // is tried once more.
  void flush(std::chrono::milliseconds patience = kFlushPatience);
  // The last flush before the app ends: as flush(), but it waits for a failing disk once.
  // After it, another last flush (the writer's own end among them) tries only what was handed
  // over since, once, and waits no more.
  void flushAtExit(std::chrono::milliseconds patience = kFlushPatience);
  // Writes that failed and wait to be tried again.
  std::size_t pending() const;
  // Nothing handed over waits or is being written, and no failed write waits to be tried
  // again: the disk holds what reads see. Never waits.
  bool idle() const;
  // The files of those writes: their newest text handed over is not on the disk.
  std::vector<std::string> unsaved() const;
  // How many writes failed so far, and how many were done (written or failed).
  int failures() const;
  std::uint64_t done() const;
  // Called with the file's name after each failed write, on the writer's thread.
  void onFailure(std::function<void(const std::string& name)> told);
  // Called on the writer's thread when a write succeeds after failures and none is left to
  // try again: saving works again.
  void onRecovery(std::function<void()> told);
  // How a store of the whole folder went, in storage the writer cannot see (the page keeps
  // its folder in the browser's): a failure is told as a failed write and stays pending, and
  // the next store that succeeds is told as a recovery. The storage tries again on its own.
  void storedBelow(bool ok);

  // A console line from a write, such as the name a copy was kept as. Said on the game's
  // thread, to onNote's listener, by tell(): at the end of every flush, and wherever the app
  // calls it (once a frame); an inline writer says it at once.
  void note(std::string line);
  void onNote(std::function<void(const std::string& line)> say);
  void tell();

  Files& files() { return files_; }

 private:
  struct Job {
    std::string name;
    std::optional<std::string> text;  // none: remove, unless it is made
    std::shared_ptr<const std::function<std::string()>> make;
    std::shared_ptr<const Files::Pieces> pieces;
    std::function<bool(Files&)> put;
    std::vector<std::pair<std::string, std::string>> alsoShows;
    std::uint64_t order = 0;  // when it was handed over
  };
  // What a job shows for name, if anything: the file's text, or none for gone.
  struct Shown {
    std::uint64_t order = 0;
    std::optional<std::string> text;
    std::shared_ptr<const std::function<std::string()>> make;
    std::shared_ptr<const Files::Pieces> pieces;
  };
  // flush() but for the notes.
  void wait(std::chrono::milliseconds patience);
  bool hand(Job job);
  bool perform(Job& job);
  void finish(Job job, bool ok);
  // Puts the failed writes back in the queue, ahead of the rest, oldest first.
  void requeue();
  std::optional<Shown> shown(const std::string& name) const;
  void run();

  Files& files_;
  const Mode mode_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::string> order_;       // names waiting, oldest first
  std::map<std::string, Job> waiting_;  // by name: the newest job not yet begun
  std::optional<Job> inFlight_;         // the job being written now
  // Inline: texts whose write failed (none: a removal that failed), until a later write
  // succeeds; reads see them for the rest of the run.
  std::map<std::string, std::optional<std::string>> failed_;
  // Behind: failed jobs by name, waiting to be tried again, and when.
  std::map<std::string, Job> retry_;
  std::chrono::steady_clock::time_point nextRetry_{};
  std::chrono::milliseconds backoff_{1000};
  bool failing_ = false;       // a write failed and nothing has been written since
  bool belowFailing_ = false;  // the last store under the files failed
  std::function<void(const std::string&)> told_;
  std::function<void()> recovered_;
  std::vector<std::string> notes_;  // not yet said
  std::function<void(const std::string&)> say_;
  std::uint64_t handed_ = 0, done_ = 0;
  bool stopping_ = false;
  bool exitFlushed_ = false;
  std::uint64_t handedAtExit_ = 0;  // by the last flush at exit
  int failures_ = 0;
  std::thread thread_;
};

}  // namespace plat
