// The local best-score tables and their files "NAME.score".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/filewriter.h"

namespace vexil {

struct ScoreRow {
  std::string name;
  double value = 0;
  std::int64_t date = 0;  // seconds of Unix time
};

// A table of rows kept sorted highest first, so that adding a row to a long table costs a
// search and not a sort. Duplicates are always allowed: every row added is kept.
class ScoreTable {
 public:
  // An empty table named `name`; its file is the name followed by ".score".
  ScoreTable(std::string name, plat::FileWriter& files, std::function<std::int64_t()> clock);

  void setDefaultName(std::string name) { defaultName_ = std::move(name); }
  const std::optional<std::string>& defaultName() const { return defaultName_; }

  // Reads the file. No file leaves the table as it is. A file that cannot be read (not a
  // regular file, no permission, longer than kMaxScoreBytes) is moved aside at once as
  // "NAME.score.bad" (or the first free "NAME.score.bad.N"); where it cannot be moved,
  // nothing is saved over it and every save fails. A text that is not a table of rows
  // empties the table; one with rows that do not decode keeps the rows that do. Either way
  // the text is kept aside before the next save replaces it, and the console says so.
  void load();
  // What reading the file found. read() touches nothing of a table and may run on any thread,
  // so that a long file is read behind the game; take() puts what it found into the table on
  // the game's thread, as load() does.
  struct FileRead;
  static std::shared_ptr<FileRead> read(const plat::FileWriter& files, const std::string& file);
  void take(const std::shared_ptr<FileRead>& found);
  // Where load() says what it found wrong with the file.
  void setConsole(std::function<void(const std::string&)> console) {
    console_ = std::move(console);
  }
  // A row with the default name (else empty text) and the current time when not given.
  void add(std::optional<std::string> name, double value,
           std::optional<std::int64_t> date = std::nullopt);
  // Highest value first; equal values in the order they were added.
  const std::vector<ScoreRow>& rows() const { return *rows_; }
  // Hands the whole file to the writer, which tells a failure as it tells any.
  void save();
  // The file is gone, and so are the rows.
  void removeFile();

  const std::string& fileName() const { return file_; }
  // The exact text save() writes.
  std::string encode() const;

 private:
  std::string name_;
  std::string file_;
  plat::FileWriter& files_;
  std::function<std::int64_t()> clock_;
  std::optional<std::string> defaultName_;
  std::optional<double> maxNameLength_, maxScoreLength_;  // kept, never applied
  // Shared with the copy a save hands to the writer, which encodes it meanwhile: the next
  // change copies the rows only if that save is still going.
  std::shared_ptr<std::vector<ScoreRow>> rows_ = std::make_shared<std::vector<ScoreRow>>();
  std::vector<ScoreRow>& ownRows();
  std::shared_ptr<plat::AsideCopy> unreadable_;  // the text of a file that did not read
  bool blocked_ = false;  // an unreadable file that could not be moved is in the way
  std::function<void(const std::string&)> console_;
};

// Some 2.7 million rows; a longer file is not the game's.
inline constexpr std::size_t kMaxScoreBytes = std::size_t(128) << 20;

// The best score as sent to the online leaderboard: 0 until a game was played or while the
// table has no row, otherwise the first row's value.
double leaderboardBest(bool gameplayed, const ScoreTable& table);

}  // namespace vexil
