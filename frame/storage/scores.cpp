#include "frame/storage/scores.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace vexil {

namespace {

using nlohmann::json;

// Rows of a file the game did not write may still be rows; anything else is no table.
std::optional<std::vector<ScoreRow>> decodeRows(const json& scores) {
  if (!scores.is_array()) return std::nullopt;
  std::vector<ScoreRow> rows;
  rows.reserve(scores.size());
  for (const json& r : scores) {
    if (!r.is_object()) return std::nullopt;
    auto name = r.find("name");
    auto value = r.find("value");
    auto date = r.find("date");
    if (name == r.end() || !name->is_string()) return std::nullopt;
    if (value == r.end() || !value->is_number()) return std::nullopt;
    if (date == r.end() || !date->is_number()) return std::nullopt;
    const double d = date->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    rows.push_back({name->get<std::string>(), value->get<double>(), static_cast<std::int64_t>(d)});
  }
  return rows;
}

void appendNumber(std::string& out, double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void appendNumber(std::string& out, std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void appendString(std::string& out, const std::string& s) {
  const bool plain = std::all_of(
      s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; });
  if (plain) {
    out += '"';
    out += s;
    out += '"';
  } else {
    out += json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

bool higher(const ScoreRow& a, const ScoreRow& b) {
  return a.value > b.value;
}

}  // namespace

ScoreTable::ScoreTable(std::string name, plat::FileWriter& files,
                       std::function<std::int64_t()> clock)
    : name_(std::move(name)), file_(name_ + ".score"), files_(files), clock_(std::move(clock)) {}

void ScoreTable::load() {
  const auto text = files_.read(file_);
  if (!text) return;
  const json j = json::parse(*text, nullptr, false);
  std::optional<std::vector<ScoreRow>> rows;
  if (j.is_object()) rows = decodeRows(j.contains("scores") ? j["scores"] : json::array());
  auto optionalString = [&](const char* key) -> std::optional<std::optional<std::string>> {
    if (!j.contains(key)) return std::optional<std::string>();
    if (!j[key].is_string()) return std::nullopt;
    return std::optional<std::string>(j[key].get<std::string>());
  };
  auto optionalNumber = [&](const char* key) -> std::optional<std::optional<double>> {
    if (!j.contains(key)) return std::optional<double>();
    if (!j[key].is_number()) return std::nullopt;
    return std::optional<double>(j[key].get<double>());
  };
  if (!rows) {
    unreadable_ = *text;
    rows_.clear();
    return;
  }
  const auto name = optionalString("name");
  const auto defaultName = optionalString("defaultName");
  const auto maxName = optionalNumber("maxNameLength");
  const auto maxScore = optionalNumber("maxScoreLength");
  if (!name || !defaultName || !maxName || !maxScore) {
    unreadable_ = *text;
    rows_.clear();
    return;
  }
  // The file's name stands for the table's own; a table without one keeps the name it was
  // opened with, so it is saved to the file it came from.
  if (*name) name_ = **name;
  defaultName_ = *defaultName;
  maxNameLength_ = *maxName;
  maxScoreLength_ = *maxScore;
  rows_ = std::move(*rows);
  std::stable_sort(rows_.begin(), rows_.end(), higher);
  unreadable_.reset();
}

void ScoreTable::add(std::optional<std::string> name, double value,
                     std::optional<std::int64_t> date) {
  ScoreRow row{name ? std::move(*name) : defaultName_.value_or(""), value, date ? *date : clock_()};
  // After the rows of equal value: the order a sort of the appended row would keep.
  auto at = std::upper_bound(rows_.begin(), rows_.end(), row, higher);
  rows_.insert(at, std::move(row));
}

std::string ScoreTable::encode() const {
  std::string out;
  out.reserve(64 + rows_.size() * 48);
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
  bool first = true;
  for (const ScoreRow& r : rows_) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    appendString(out, r.name);
    out += ",\"value\":";
    appendNumber(out, r.value);
    out += ",\"date\":";
    appendNumber(out, r.date);
    out += '}';
  }
  out += "]}";
  return out;
}

void ScoreTable::save() {
  if (unreadable_) {
    files_.write(file_ + ".bad", *unreadable_);
    unreadable_.reset();
  }
  files_.write(file_, encode());
}

void ScoreTable::removeFile() {
  files_.remove(file_);
  rows_.clear();
  unreadable_.reset();
}

double leaderboardBest(bool gameplayed, const ScoreTable& table) {
  if (!gameplayed || table.rows().empty()) return 0;
  return table.rows().front().value;
}

}  // namespace vexil
