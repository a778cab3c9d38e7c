// The local best-score tables and their files "NAME.score".
#pragma once

#include <cstdint>
#include <functional>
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

  // Reads the file. No file leaves the table as it is; a file that is not a table of rows
  // empties it, and is kept beside as "NAME.score.bad" before the next save replaces it.
  void load();
  // A row with the default name (else empty text) and the current time when not given.
  void add(std::optional<std::string> name, double value,
           std::optional<std::int64_t> date = std::nullopt);
  // Highest value first; equal values in the order they were added.
  const std::vector<ScoreRow>& rows() const { return rows_; }
  // Hands the whole file to the writer; a write that fails is silent.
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
  std::vector<ScoreRow> rows_;
  std::optional<std::string> unreadable_;  // the text of a file that did not read
};

// The best score as sent to the online leaderboard: 0 until a game was played or while the
// table has no row, otherwise the first row's value.
double leaderboardBest(bool gameplayed, const ScoreTable& table);

}  // namespace vexil
