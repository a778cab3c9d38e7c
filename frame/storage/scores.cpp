#include "frame/storage/scores.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "frame/storage/records.h"
#include "platform/numbers.h"

namespace vexil {

namespace {

using nlohmann::json;

// One row of a file the game did not write; none when it is not a row.
std::optional<ScoreRow> decodeRow(const json& r) {
  if (!r.is_object()) return std::nullopt;
  auto name = r.find("name");
  auto value = r.find("value");
  auto date = r.find("date");
  if (name == r.end() || !name->is_string()) return std::nullopt;
  if (value == r.end() || !value->is_number()) return std::nullopt;
  if (date == r.end() || !date->is_number()) return std::nullopt;
  std::int64_t when;
  if (date->is_number_unsigned()) {
    const auto u = date->get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    when = std::int64_t(u);
  } else if (date->is_number_integer()) {
    when = date->get<std::int64_t>();
  } else {
    // Beyond the range of a date the cast would be undefined.
    const double d = date->get<double>();
    if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
    when = static_cast<std::int64_t>(d);
  }
  return ScoreRow{name->get<std::string>(), value->get<double>(), when};
}

// Rows a table read or copied has room for beyond its own.
constexpr std::size_t kRoomForRows = 4096;

// What a file holds, before it replaces the table's own.
struct FileTable {
  std::optional<std::string> name, defaultName;
  std::optional<double> maxNameLength, maxScoreLength;
  ScoreRowsHeld held;
  std::size_t badRows = 0;  // rows that did not decode, left out
};

// Gives each name its number in a table's names, the same text always the same number.
class NameIndex {
 public:
  explicit NameIndex(std::vector<std::string>& names) : names_(names) {
    for (std::uint32_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], i);
  }
  std::uint32_t operator()(std::string_view name) {
    // Rows of one name mostly come together.
    if (last_ < names_.size() && names_[last_] == name) return last_;
    const auto [it, added] = index_.emplace(std::string(name), std::uint32_t(names_.size()));
    if (added) names_.emplace_back(name);
    return last_ = it->second;
  }

 private:
  std::vector<std::string>& names_;
  std::unordered_map<std::string, std::uint32_t> index_;
  std::uint32_t last_ = std::numeric_limits<std::uint32_t>::max();
};

// Reads the text exactly as save() writes it, without building a document and as it comes
// off the disk, so that a long table is never held as text beside its rows; the general
// reader takes ten times as long and the text's size again many times over. Whatever else a
// file may hold (spaces, escapes, other keys or another order) is left to the general
// reader, so both give the same table for any text this one takes.
class FastReader {
 public:
  // `rows`: room for as many.
  explicit FastReader(std::size_t rows) : names_(t_.held.names) { t_.held.rows.reserve(rows); }

  void feed(std::string_view piece) {
    if (stage_ == Stage::Failed) return;
    buf_.append(piece);
    parse(false);
    // What is left is less than a unit: a row, or the part before the rows.
    buf_.erase(0, at_);
    at_ = 0;
  }
  std::optional<FileTable> finish() {
    if (stage_ != Stage::Failed) parse(true);
    if (stage_ != Stage::Done || at_ != buf_.size()) return std::nullopt;
    return std::move(t_);
  }

 private:
  enum class Stage { Head, Rows, Tail, Done, Failed };
  enum class Got { Unit, Short, Bad };

  void parse(bool last) {
    while (stage_ != Stage::Done && stage_ != Stage::Failed) {
      p_ = buf_.data() + at_;
      end_ = buf_.data() + buf_.size();
      short_ = false;
      const Got got = unit();
      if (got == Got::Unit) {
        at_ = std::size_t(p_ - buf_.data());
        continue;
      }
      // A unit cut by the end of a piece is read again with the next.
      if (short_ && !last) return;
      stage_ = Stage::Failed;
    }
  }

  Got unit() {
    std::string_view s;
    double v;
    switch (stage_) {
      case Stage::Head: {
        FileTable& t = t_;
        if (!lit("{\"name\":") || !str(s)) return Got::Bad;
        t.name = std::string(s);
        if (lit(",\"defaultName\":")) {
          if (!str(s)) return Got::Bad;
          t.defaultName = std::string(s);
        }
        if (lit(",\"maxNameLength\":")) {
          if (!number(v)) return Got::Bad;
          t.maxNameLength = v;
        }
        if (lit(",\"maxScoreLength\":")) {
          if (!number(v)) return Got::Bad;
          t.maxScoreLength = v;
        }
        if (short_ || !lit(",\"scores\":[")) return Got::Bad;
        if (lit("]")) {
          stage_ = Stage::Tail;
        } else if (short_) {
          return Got::Bad;
        } else {
          stage_ = Stage::Rows;
        }
        return Got::Unit;
      }
      case Stage::Rows: {
        ScoreRowsHeld::Row r;
        if (!lit("{\"name\":") || !str(s) || !lit(",\"value\":") || !number(r.value) ||
            !lit(",\"date\":") || !date(r.date) || !lit("}"))
          return Got::Bad;
        if (lit(",")) {
        } else if (!short_ && lit("]")) {
          stage_ = Stage::Tail;
        } else {
          return Got::Bad;
        }
        r.name = names_(s);
        t_.held.rows.push_back(r);
        return Got::Unit;
      }
      case Stage::Tail:
        if (!lit("}")) return Got::Bad;
        stage_ = Stage::Done;
        return Got::Unit;
      default:
        return Got::Bad;
    }
  }

  // Every test that runs into the end of the text says so: more may come.
  bool at(const char* q) {
    if (q != end_) return true;
    short_ = true;
    return false;
  }
  bool lit(std::string_view t) {
    const std::size_t have = std::size_t(end_ - p_);
    if (have < t.size()) {
      if (std::memcmp(p_, t.data(), have) == 0) short_ = true;
      return false;
    }
    if (std::memcmp(p_, t.data(), t.size()) != 0) return false;
    p_ += t.size();
    return true;
  }
  // Printable ASCII without escapes.
  bool str(std::string_view& out) {
    if (!at(p_) || *p_ != '"') return false;
    const char* from = p_ + 1;
    for (const char* q = from; at(q); ++q) {
      const unsigned char c = static_cast<unsigned char>(*q);
      if (c == '"') {
        out = std::string_view(from, std::size_t(q - from));
        p_ = q + 1;
        return true;
      }
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
    }
    return false;
  }
  static bool ok(std::from_chars_result r, const char* e) {
    return r.ec == std::errc() && r.ptr == e;
  }
  bool digit(const char* q) { return at(q) && *q >= '0' && *q <= '9'; }
  // The end of a number by JSON's grammar; null when there is none. `whole`: no fraction and
  // no exponent.
  const char* numberEnd(bool& whole) {
    const char* q = p_;
    if (at(q) && *q == '-') ++q;
    if (!digit(q)) return nullptr;
    if (*q == '0') {
      ++q;
    } else {
      while (digit(q)) ++q;
    }
    whole = true;
    if (at(q) && *q == '.') {
      whole = false;
      if (!digit(++q)) return nullptr;
      while (digit(q)) ++q;
    }
    if (at(q) && (*q == 'e' || *q == 'E')) {
      whole = false;
      ++q;
      if (at(q) && (*q == '+' || *q == '-')) ++q;
      if (!digit(q)) return nullptr;
      while (digit(q)) ++q;
    }
    // A number that runs to the end of the text may go on in the next piece.
    return short_ ? nullptr : q;
  }
  // Whole numbers as the library takes them: exact in 64 bits, then made a double.
  bool number(double& v) {
    bool whole = false;
    const char* e = numberEnd(whole);
    if (!e) return false;
    if (whole) {
      std::int64_t i = 0;
      std::uint64_t u = 0;
      if (ok(std::from_chars(p_, e, i), e)) {
        v = double(i);
      } else if (*p_ != '-' && ok(std::from_chars(p_, e, u), e)) {
        v = double(u);
      } else {
        return false;
      }
    } else if (!ok(plat::fromChars(p_, e, v), e)) {
      return false;
    }
    p_ = e;
    return true;
  }
  bool date(std::int64_t& v) {
    bool whole = false;
    const char* e = numberEnd(whole);
    if (!e || !whole || !ok(std::from_chars(p_, e, v), e)) return false;
    p_ = e;
    return true;
  }

  FileTable t_;
  NameIndex names_;
  Stage stage_ = Stage::Head;
  std::string buf_;  // the text not yet taken, from at_
  std::size_t at_ = 0;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool short_ = false;  // the last unit ran into the end of the text
};

// The text with each number beyond a double's range written as null, which the JSON library
// would refuse the whole text for; none when there is no such number. Digits outside strings
// are only ever numbers.
std::optional<std::string> overflowsAsNull(std::string_view text) {
  std::string out;
  bool inString = false, escaped = false, changed = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && !(c >= '0' && c <= '9')) continue;
    std::size_t end = i;
    while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) && text[end] != '\0')
      ++end;
    const std::string token(text.substr(i, end - i));
    // Too small a number reads as zero, as the library reads it; only too large is refused.
    if (std::isinf(std::strtod(token.c_str(), nullptr))) {
      out.append(text.substr(copied, i - copied));
      out += "null";
      copied = end;
      changed = true;
    }
    i = end - 1;
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

// Any JSON text; none when it is not a table of rows.
std::optional<FileTable> readAnyText(const std::string& text) {
  auto parsed = parseRecord(text);
  // A number too large to hold costs its row, not the table.
  if (!parsed) {
    if (const auto eased = overflowsAsNull(text)) parsed = parseRecord(*eased);
  }
  if (!parsed) return std::nullopt;
  const json& j = *parsed;
  FileTable t;
  if (j.contains("scores")) {
    const json& scores = j["scores"];
    if (!scores.is_array()) return std::nullopt;
    NameIndex names(t.held.names);
    t.held.rows.reserve(scores.size() + kRoomForRows);
    // A bad row costs only itself.
    for (const json& r : scores) {
      if (auto row = decodeRow(r)) {
        t.held.rows.push_back({row->value, row->date, names(row->name)});
      } else {
        ++t.badRows;
      }
    }
  }
  for (auto [key, field] : {std::pair{"name", &t.name}, std::pair{"defaultName", &t.defaultName}}) {
    if (!j.contains(key)) continue;
    if (!j[key].is_string()) return std::nullopt;
    *field = j[key].get<std::string>();
  }
  for (auto [key, field] : {std::pair{"maxNameLength", &t.maxNameLength},
                            std::pair{"maxScoreLength", &t.maxScoreLength}}) {
    if (!j.contains(key)) continue;
    if (!j[key].is_number()) return std::nullopt;
    *field = j[key].get<double>();
  }
  return t;
}

// Writes v at p, with room for 32 characters; gives the end.
char* putNumber(char* p, std::int64_t v) {
  return std::to_chars(p, p + 32, v).ptr;
}

char* putNumber(char* p, double v) {
  // Scores are whole numbers: written as such, not as 7e+05, and faster.
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (v > -kExact && v < kExact && v == std::trunc(v) && !(v == 0 && std::signbit(v)))
    return putNumber(p, static_cast<std::int64_t>(v));
  // JSON has no infinity or NaN; either would make the whole file unreadable.
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
  return plat::toChars(p, p + 32, v).ptr;
}

template <class T>
void appendNumber(std::string& out, T v) {
  char buf[32];
  out.append(buf, putNumber(buf, v));
}

void appendString(std::string& out, const std::string& s) {
  // Bytes beyond ASCII may not be UTF-8: the library's writer replaces what is not.
  const bool plain = std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += s;
    out += '"';
  } else {
    out += json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

bool higher(const ScoreRowsHeld::Row& a, const ScoreRowsHeld::Row& b) {
  return a.value > b.value;
}

}  // namespace

ScoreTable::ScoreTable(std::string name, plat::FileWriter& files,
                       std::function<std::int64_t()> clock)
    : name_(std::move(name)), file_(name_ + ".score"), files_(files), clock_(std::move(clock)) {}

struct ScoreTable::FileRead {
  plat::Files::Found found = plat::Files::Found::Missing;
  std::optional<FileTable> table;
  std::string text;  // kept only where it must go aside
};

std::shared_ptr<ScoreTable::FileRead> ScoreTable::read(const plat::FileWriter& files,
                                                       const std::string& file) {
  auto r = std::make_shared<FileRead>();
  // Every row opens a brace: counted first, the rows are held in one block of the right size,
  // with room for years of game overs so that none of them moves the whole table.
  std::size_t braces = 0;
  r->found = files.readPieces(file, kMaxScoreBytes, [&braces](std::string_view p) {
    braces += std::size_t(std::count(p.begin(), p.end(), '{'));
  });
  if (r->found != plat::Files::Found::Text) return r;
  FastReader fast(braces + kRoomForRows);
  r->found = files.readPieces(file, kMaxScoreBytes, [&fast](std::string_view p) { fast.feed(p); });
  if (r->found != plat::Files::Found::Text) return r;
  r->table = fast.finish();
  if (!r->table) {
    // Read again whole, for the general reader and for the copy a bad text leaves aside.
    auto read = files.readFile(file, kMaxScoreBytes);
    r->found = read.found;
    if (read.found != plat::Files::Found::Text) return r;
    r->table = readAnyText(read.text);
    if (!r->table || r->table->badRows) r->text = std::move(read.text);
    if (!r->table) return r;
  }
  std::vector<ScoreRowsHeld::Row>& rows = r->table->held.rows;
  // The game's own files come sorted, and a merge sort would still move every row.
  if (!std::is_sorted(rows.begin(), rows.end(), higher))
    std::stable_sort(rows.begin(), rows.end(), higher);
  // Names full of braces leave too much room; held in little more than its rows.
  if (rows.capacity() > rows.size() + 2 * kRoomForRows) {
    std::vector<ScoreRowsHeld::Row> sized;
    sized.reserve(rows.size() + kRoomForRows);
    sized.assign(rows.begin(), rows.end());
    rows.swap(sized);
  }
  return r;
}

void ScoreTable::load() {
  take(read(files_, file_));
}

void ScoreTable::take(const std::shared_ptr<FileRead>& found) {
  auto say = [this](const std::string& line) {
    if (console_) console_(line);
  };
  FileRead& r = *found;
  if (r.found == plat::Files::Found::Missing) return;
  if (r.found == plat::Files::Found::Unreadable) {
    say("BAD RECORD. ~load " + file_);
    rows_ = std::make_shared<ScoreRowsHeld>();
    unreadable_.reset();
    // Its bytes could not be read to keep, so the file itself goes aside, before any save.
    if (auto kept = files_.files().keepAside(file_)) {
      say("KEPT AS " + *kept);
    } else {
      blocked_ = true;
      say(file_ + " cannot be moved aside; nothing is saved over it");
    }
    return;
  }
  if (!r.table) {
    say("BAD RECORD. ~load " + file_);
    unreadable_ = std::make_shared<plat::AsideCopy>(std::move(r.text));
    rows_ = std::make_shared<ScoreRowsHeld>();
    return;
  }
  FileTable& table = *r.table;
  if (table.badRows) {
    say("BAD ROWS " + std::to_string(table.badRows) + " ~load " + file_);
    unreadable_ = std::make_shared<plat::AsideCopy>(std::move(r.text));
  } else {
    unreadable_.reset();
  }
  // The file's name stands for the table's own; a table without one keeps the name it was
  // opened with, so it is saved to the file it came from.
  if (table.name) name_ = std::move(*table.name);
  // A damaged file is no word that the table's own settings are gone.
  const bool damaged = table.badRows > 0;
  if (table.defaultName || !damaged) defaultName_ = std::move(table.defaultName);
  if (table.maxNameLength || !damaged) maxNameLength_ = table.maxNameLength;
  if (table.maxScoreLength || !damaged) maxScoreLength_ = table.maxScoreLength;
  rows_ = std::make_shared<ScoreRowsHeld>(std::move(table.held));
}

ScoreRowsHeld& ScoreTable::ownRows() {
  // Held by a save still being encoded, whose copy must not change under it.
  if (rows_.use_count() > 1) {
    auto copy = std::make_shared<ScoreRowsHeld>();
    copy->names = rows_->names;
    copy->rows.reserve(rows_->rows.size() + kRoomForRows);
    copy->rows.assign(rows_->rows.begin(), rows_->rows.end());
    rows_ = std::move(copy);
  }
  return *rows_;
}

void ScoreTable::add(std::optional<std::string> name, double value,
                     std::optional<std::int64_t> date) {
  const std::string text = name ? std::move(*name) : defaultName_.value_or("");
  ScoreRowsHeld& held = ownRows();
  auto known = std::find(held.names.begin(), held.names.end(), text);
  if (known == held.names.end()) known = held.names.insert(held.names.end(), text);
  const ScoreRowsHeld::Row row{value, date ? *date : clock_(),
                               std::uint32_t(known - held.names.begin())};
  // After the rows of equal value: the order a sort of the appended row would keep.
  auto at = std::upper_bound(held.rows.begin(), held.rows.end(), row, higher);
  held.rows.insert(at, row);
}

std::string ScoreTable::encode() const {
  std::string out;
  out.reserve(64 + rows_->rows.size() * 48);
  encode([&out](std::string_view piece) { out.append(piece); });
  return out;
}

void ScoreTable::encode(const std::function<void(std::string_view)>& put) const {
  constexpr std::size_t kPiece = 64 << 10;
  std::string out;
  out.reserve(kPiece + 256);
  const ScoreRowsHeld& held = *rows_;
  out += "{\"name\":";
  appendString(out, name_);
  if (defaultName_) {
    out += ",\"defaultName\":";
    appendString(out, *defaultName_);
  }
  if (maxNameLength_) {
    out += ",\"maxNameLength\":";
    appendNumber(out, *maxNameLength_);
  }
  if (maxScoreLength_) {
    out += ",\"maxScoreLength\":";
    appendNumber(out, *maxScoreLength_);
  }
  out += ",\"scores\":[";
  // A long table is written at every game over: one append of the name part, shared by
  // the rows of one name, and one of the numbers per row.
  std::string head;
  std::uint32_t headOf = std::numeric_limits<std::uint32_t>::max();
  bool first = true;
  for (const ScoreRowsHeld::Row& r : held.rows) {
    if (r.name != headOf) {
      head = "{\"name\":";
      appendString(head, held.names[r.name]);
      head += ",\"value\":";
      headOf = r.name;
    }
    if (!first) out += ',';
    first = false;
    out += head;
    char buf[96];
    char* p = putNumber(buf, r.value);
    constexpr std::string_view kDate = ",\"date\":";
    p = std::copy(kDate.begin(), kDate.end(), p);
    p = putNumber(p, r.date);
    *p++ = '}';
    out.append(buf, p);
    if (out.size() >= kPiece) {
      put(out);
      out.clear();
    }
  }
  out += "]}";
  put(out);
}

void ScoreTable::save() {
  if (blocked_) {
    // The run keeps the rows; the disk keeps what is in the way, and the save says it failed.
    files_.save(file_, {.text = encode(), .put = [](plat::Files&) { return false; }});
    return;
  }
  if (unreadable_ && !unreadable_->done) {
    // Kept aside and replaced in one write, so that no failure leaves the new table over the
    // only copy of the old text.
    std::string text = encode();
    files_.save(
        file_, {.text = text,
                .put = [&writer = files_, file = file_, text, aside = unreadable_](plat::Files& f) {
                  const bool before = aside->done;
                  if (!f.putAside(file, *aside)) return false;
                  if (!before) writer.note("KEPT AS " + aside->keptAs);
                  return f.write(file, text);
                }});
    return;
  }
  // Encoded behind the game from a copy, which shares the rows: a long table takes
  // milliseconds to write out, and as long to copy; and written as it is made, since its text
  // is twice the size of its rows.
  auto copy = std::make_shared<const ScoreTable>(*this);
  files_.writePieces(
      file_, [copy](const std::function<void(std::string_view)>& put) { copy->encode(put); });
}

void ScoreTable::removeFile() {
  rows_ = std::make_shared<ScoreRowsHeld>();
  unreadable_.reset();
  if (blocked_) return;
  files_.remove(file_);
}

double leaderboardBest(bool gameplayed, const ScoreTable& table) {
  if (!gameplayed || table.rows().empty()) return 0;
  return table.rows().front().value;
}

}  // namespace vexil
