#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vexil {

// A decoded record, and the fields whose stored value had the wrong type and were replaced
// (by the default, or left absent for an optional field) or was out of range and clamped,
// so the caller can say so.
template <class R>
struct Decoded {
  R value;
  std::vector<std::string> replaced;
};

// The valid ranges of the progress record's numbers; a stored value outside is clamped into
// its range when read, and reported like a replaced field. No play reaches kMaxTier: the
// tiers below it cost hundreds of millions of tokens at the least.
inline constexpr int kMaxTier = 10000;
// 2^53 - 1: the largest integer that every JSON reader holds exactly, since many read every
// number as a double; a count up to it reads back as it was saved.
inline constexpr std::int64_t kMaxCount = 9007199254740991;

// Adds a non-negative amount to a count, stopping at kMaxCount instead of overflowing.
constexpr void addCount(std::int64_t& count, std::int64_t amount) {
  count = amount > kMaxCount - count ? kMaxCount : count + amount;
}

// Nesting no record needs; deeper text is refused before it is decoded, since decoding and
// copying a table recurse once per level.
inline constexpr int kMaxRecordDepth = 16;

// False when the text nests deeper than kMaxRecordDepth (or closes more than it opens), which
// a decoder must not be given.
bool withinRecordDepth(std::string_view text);
// The JSON object a record's text holds; none when the text is not JSON, not an object, or
// nested deeper than kMaxRecordDepth.
std::optional<nlohmann::json> parseRecord(std::string_view text);

// Decoding never throws. A missing field takes its default without being reported; a table
// that is not an object decodes as an empty one. Fields we do not know are kept in `extra`
// and written back by toJson, so a newer version's fields survive a save by this one.

// The progress record "chkftl2.hl1", held by screens in `data`. The defaults are the
// record that resetprogress writes.
struct ProgressRecord {
  std::int64_t obtokens = 0;
  std::int64_t timetokens = 0;
  std::int64_t timeplayed = 0;
  int ob1tier = 1;
  int ob2tier = 1;
  int ob3tier = 1;
  int ob4tier = 1;
  int time1tier = 1;
  int time2tier = 1;
  int time3tier = 1;
  int time4tier = 1;
  std::string colortheme = "light";
  bool gcopened = false;
  bool gameplayed = false;
  bool storeopened = false;
  std::int64_t gamesplayed = 0;
  // Absent in a record written by an older version; the launch check migrates it.
  std::optional<std::string> direction = "rtl";
  int visitedstore = 0;
  // The achievement rewards paid, one bit each from achievement 1 in bit 0. Saved with the
  // tokens they paid, so a reward is paid once even when the achievement record's own flag
  // did not reach the disk. Absent until the first reward.
  std::optional<int> acpaid;
  // The one-time gifts paid, one bit each (see Gift in game/gifts.h), saved with the tokens
  // they paid. Absent until the first.
  std::optional<int> gifts;
  nlohmann::json extra = nlohmann::json::object();

  // A tier by its name in the record, 1 when it was never bought. The eight tiers the store
  // has always sold are the fields above; a newer row's tier is kept among the unknown
  // fields, so that either way the file holds it under its own name.
  int tier(std::string_view name) const;
  void setTier(std::string_view name, int value);

  static Decoded<ProgressRecord> fromJson(const nlohmann::json& j);
  nlohmann::json toJson() const;
};

// The achievement record "acs.ac1", held by some screens in `ac`. a[i] and g[i] are the
// fields a(i+1) and g(i+1): unlocked, and reward paid.
struct AchievementRecord {
  std::array<bool, 9> a{};
  std::array<bool, 9> g{};
  // Best local score, written after each game and read by nothing.
  std::optional<double> hs;
  nlohmann::json extra = nlohmann::json::object();

  static Decoded<AchievementRecord> fromJson(const nlohmann::json& j);
  nlohmann::json toJson() const;
};

// The settings record "sfxset.hl1". Every field may be absent: the launch check decides
// what an absent one means.
struct SettingsRecord {
  std::optional<bool> rated13;
  std::optional<bool> soundon;
  std::optional<bool> compd13;
  std::optional<bool> fullscreen;  // the window fills the desktop
  // Added later: records without it draw the themes' own colours.
  std::optional<bool> contrast;
  nlohmann::json extra = nlohmann::json::object();

  static Decoded<SettingsRecord> fromJson(const nlohmann::json& j);
  nlohmann::json toJson() const;
};

}  // namespace vexil
