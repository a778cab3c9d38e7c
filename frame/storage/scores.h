// The local best-score tables and their files "NAME.score".
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filewriter.h"

namespace vexil {

struct ScoreRow {
  std::string name;
  double value = 0;
  std::int64_t date = 0;  // seconds of Unix time
};

// How a table holds its rows: a long table is most of what the game keeps in memory, so a row
// takes 24 bytes and names the text it shares with the other rows of its name.
struct ScoreRowsHeld {
  struct Row {
    double value = 0;
    std::int64_t date = 0;
    std::uint32_t name = 0;  // in names
  };
  std::vector<Row> rows;
  std::vector<std::string> names;
};

// The rows of a table as ScoreRow values, highest first; valid until the table next changes.
class ScoreRows {
 public:
  explicit ScoreRows(const ScoreRowsHeld& held) : held_(&held) {}
  std::size_t size() const { return held_->rows.size(); }
  bool empty() const { return held_->rows.empty(); }
  ScoreRow operator[](std::size_t i) const { return at(*held_, i); }
  ScoreRow front() const { return (*this)[0]; }
  ScoreRow back() const { return (*this)[size() - 1]; }

  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = ScoreRow;
    using difference_type = std::ptrdiff_t;
    using reference = ScoreRow;
    using pointer = void;
    iterator() = default;
    iterator(const ScoreRowsHeld* held, std::size_t at) : held_(held), at_(difference_type(at)) {}
    ScoreRow operator*() const { return ScoreRows::at(*held_, std::size_t(at_)); }
    ScoreRow operator[](difference_type n) const {
      return ScoreRows::at(*held_, std::size_t(at_ + n));
    }
    iterator& operator++() { return ++at_, *this; }
    iterator operator++(int) { return {held_, std::size_t(at_++)}; }
    iterator& operator--() { return --at_, *this; }
    iterator operator--(int) { return {held_, std::size_t(at_--)}; }
    iterator& operator+=(difference_type n) { return at_ += n, *this; }
    iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend iterator operator+(iterator i, difference_type n) { return i += n; }
    friend iterator operator+(difference_type n, iterator i) { return i += n; }
    friend iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

   private:
    const ScoreRowsHeld* held_ = nullptr;
    difference_type at_ = 0;
  };
  iterator begin() const { return {held_, 0}; }
  iterator end() const { return {held_, size()}; }

 private:
  static ScoreRow at(const ScoreRowsHeld& held, std::size_t i) {
    const ScoreRowsHeld::Row& r = held.rows[i];
    return {held.names[r.name], r.value, r.date};
  }
  const ScoreRowsHeld* held_;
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
  ScoreRows rows() const { return ScoreRows(*rows_); }
  // Hands the whole file to the writer, which tells a failure as it tells any. It is encoded
  // behind the game and written in pieces as it is made, never held whole.
  void save();
  // The file is gone, and so are the rows.
  void removeFile();

  const std::string& fileName() const { return file_; }
  // The exact text save() writes.
  std::string encode() const;
  // The same text in pieces of some 64 KiB, in order.
  void encode(const std::function<void(std::string_view)>& put) const;

 private:
  std::string name_;
  std::string file_;
  plat::FileWriter& files_;
  std::function<std::int64_t()> clock_;
  std::optional<std::string> defaultName_;
  std::optional<double> maxNameLength_, maxScoreLength_;  // kept, never applied
  // Shared with the copy a save hands to the writer, which encodes it meanwhile: the next
  // change copies the rows only if that save is still going.
  std::shared_ptr<ScoreRowsHeld> rows_ = std::make_shared<ScoreRowsHeld>();
  ScoreRowsHeld& ownRows();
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
