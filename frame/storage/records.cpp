/*
 * Turns the stored JSON records into structs and back. Each record has one field list, a template
 * run with a Reader to decode and with a Writer to encode, so both directions use the same names.
 * The Reader removes every field it is asked for, and what remains becomes the record's extra; the
 * Writer starts from extra and lays the known fields over it. Tiers outside the fixed eight are
 * read from and written to extra directly.
 */
#include "frame/storage/records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/files.h"

namespace vexil {

using nlohmann::json;

namespace {

// Where a number must lie; a field without one takes any int.
struct Range {
  // Both bounds are inclusive. asWhole() casts hi to unsigned, so hi must not be negative.
  std::int64_t lo, hi;
};
constexpr Range kTiers{1, kMaxTier};
constexpr Range kCounts{0, kMaxCount};

// Takes known fields out of a table and leaves the unknown ones behind in rest.
class Reader {
 public:
  // Works on a copy, so the caller's document stays whole. Anything but an object becomes an empty
  // table, and every field then counts as missing.
  Reader(const json& j, std::vector<std::string>& replaced)
      : rest(j.is_object() ? j : json::object()), replaced_(replaced) {}

  // A wrong value leaves out as it was, which is the struct's default when called from decode().
  // There is no clamping here: a number beyond int is replaced, not cut to the limit.
  void take(const std::string& key, int& out) {
    if (auto v = pop(key)) {
      if (auto n = asInt(*v)) {
        out = *n;
      } else {
        replaced_.push_back(key);
      }
    }
  }
  // With kTiers, a stored 0 becomes 1 and 12000 becomes 10000, both reported; 2.5 or a string
  // leaves the default and is reported too; 7 is taken silently.
  template <class N>
  void take(const std::string& key, N& out, Range range) {
    if (auto v = pop(key)) {
      bool clamped = false;
      if (auto n = asWhole(*v, range, clamped)) {
        out = static_cast<N>(*n);
        if (!clamped) return;
      }
      replaced_.push_back(key);
    }
  }
  void take(const std::string& key, bool& out) {
    if (auto v = pop(key)) {
      if (v->is_boolean()) {
        out = v->get<bool>();
      } else {
        replaced_.push_back(key);
      }
    }
  }
  void take(const std::string& key, std::string& out) {
    if (auto v = pop(key)) {
      if (v->is_string()) {
        out = v->get<std::string>();
      } else {
        replaced_.push_back(key);
      }
    }
  }
  template <class T>
  void take(const std::string& key, std::optional<T>& out) {
    // Reset first, so a missing field ends up absent even where the struct has a default:
    // direction starts as "rtl" but is empty after decoding a record without it.
    out.reset();
    if (auto v = pop(key)) {
      if constexpr (std::is_same_v<T, int>) {
        if (auto n = asInt(*v)) {
          out = *n;
          return;
        }
      } else if (matches<T>(*v)) {
        out = v->get<T>();
        return;
      }
      replaced_.push_back(key);
    }
  }

  // The fields no take() has claimed yet; decode() moves them into extra.
  json rest;

 private:
  // The field leaves rest even when its value then proves wrong, so a bad value never reaches
  // extra.
  std::optional<json> pop(const std::string& key) {
    auto it = rest.find(key);
    if (it == rest.end()) return std::nullopt;
    json v = std::move(*it);
    rest.erase(it);
    return v;
  }

  template <class T>
  static bool matches(const json& v) {
    if constexpr (std::is_same_v<T, bool>) {
      return v.is_boolean();
    } else if constexpr (std::is_same_v<T, double>) {
      // A whole number serves for a double as well, so a score stored as 7 reads as 7.0.
      return v.is_number();
    } else {
      static_assert(std::is_same_v<T, std::string>);
      return v.is_string();
    }
  }

  // A whole number clamped into range (12.0 counts, as in asInt); none when not one.
  static std::optional<std::int64_t> asWhole(const json& v, Range r, bool& clamped) {
    auto clamp = [&](std::int64_t n) {
      clamped = n < r.lo || n > r.hi;
      return std::clamp(n, r.lo, r.hi);
    };
    // Tested before is_number_integer(), which is true for unsigned values too. Comparing as
    // unsigned first keeps a value above the signed 64-bit range from turning negative in the
    // cast.
    if (v.is_number_unsigned()) {
      const auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(r.hi)) {
        clamped = true;
        return r.hi;
      }
      return clamp(static_cast<std::int64_t>(n));
    }
    if (v.is_number_integer()) return clamp(v.get<std::int64_t>());
    if (v.is_number_float()) {
      const double d = v.get<double>();
      if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
      // Compared as doubles before the cast, which would be undefined for something like 1e300.
      // The bounds in use, up to 2^53 - 1, are exact as doubles, so no value slips past by
      // rounding.
      if (d < double(r.lo) || d > double(r.hi)) {
        clamped = true;
        return d < double(r.lo) ? r.lo : r.hi;
      }
      return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
  }

  // Whole numbers only; 12.0 counts, since an older encoder may write integers that way.
  static std::optional<int> asInt(const json& v) {
    constexpr std::int64_t lo = std::numeric_limits<int>::min();
    constexpr std::int64_t hi = std::numeric_limits<int>::max();
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(hi)) return static_cast<int>(n);
      return std::nullopt;
    }
    if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      if (n >= lo && n <= hi) return static_cast<int>(n);
      return std::nullopt;
    }
    if (v.is_number_float()) {
      double d = v.get<double>();
      // Both limits of int are exact as doubles, so the cast cannot overflow: 12.0 gives 12, while
      // 12.5 and 3e9 give none.
      if (std::isfinite(d) && d == std::trunc(d) && d >= double(lo) && d <= double(hi))
        return static_cast<int>(d);
    }
    return std::nullopt;
  }

  std::vector<std::string>& replaced_;
};

// Writes known fields over the kept unknown ones.
struct Writer {
  json out;
  template <class T>
  void take(const std::string& key, const T& v) {
    out[key] = v;
  }
  // The range matters only when reading; a value outside it is written as it is and clamped at the
  // next load.
  template <class N>
  void take(const std::string& key, N v, Range) {
    out[key] = v;
  }
  template <class T>
  void take(const std::string& key, const std::optional<T>& v) {
    if (v) {
      out[key] = *v;
    } else {
      // Removes the key rather than writing null, so the field reads back as absent and is not
      // reported as replaced.
      out.erase(key);
    }
  }
};

// The tiers the record has always held, by their names in the file.
struct TierField {
  std::string_view name;
  int ProgressRecord::*field;
};

constexpr TierField kTierFields[] = {
    {"ob1tier", &ProgressRecord::ob1tier},     {"ob2tier", &ProgressRecord::ob2tier},
    {"ob3tier", &ProgressRecord::ob3tier},     {"ob4tier", &ProgressRecord::ob4tier},
    {"time1tier", &ProgressRecord::time1tier}, {"time2tier", &ProgressRecord::time2tier},
    {"time3tier", &ProgressRecord::time3tier}, {"time4tier", &ProgressRecord::time4tier},
};

// Gives a pointer to the member, or null for a name outside the table, which sends tier() and
// setTier() to extra.
int ProgressRecord::*tierField(std::string_view name) {
  for (const TierField& t : kTierFields)
    if (t.name == name) return t.field;
  return nullptr;
}

// One list of fields per record, shared by decoding and encoding.
template <class R, class V>
void progressFields(R& r, V& v) {
  // A name dropped from this list would be treated as unknown: its stored value would stay in
  // extra and its member would keep the default.
  v.take("obtokens", r.obtokens, kCounts);
  v.take("timetokens", r.timetokens, kCounts);
  v.take("timeplayed", r.timeplayed, kCounts);
  for (const TierField& t : kTierFields) v.take(std::string(t.name), r.*t.field, kTiers);
  v.take("colortheme", r.colortheme);
  v.take("gcopened", r.gcopened);
  v.take("gameplayed", r.gameplayed);
  v.take("storeopened", r.storeopened);
  v.take("gamesplayed", r.gamesplayed, kCounts);
  v.take("direction", r.direction);
  v.take("visitedstore", r.visitedstore);
  v.take("acpaid", r.acpaid);
  v.take("gifts", r.gifts);
}

template <class R, class V>
void achievementFields(R& r, V& v) {
  // The file counts from 1 and the arrays from 0, so a[0] is "a1" and g[8] is "g9".
  for (std::size_t i = 0; i < r.a.size(); ++i) {
    v.take("a" + std::to_string(i + 1), r.a[i]);
    v.take("g" + std::to_string(i + 1), r.g[i]);
  }
  v.take("hs", r.hs);
}

template <class R, class V>
void settingsFields(R& r, V& v) {
  v.take("rated13", r.rated13);
  v.take("soundon", r.soundon);
  v.take("compd13", r.compd13);
  v.take("fullscreen", r.fullscreen);
  v.take("contrast", r.contrast);
}

template <class R, class Fields>
Decoded<R> decode(const json& j, Fields fields) {
  Decoded<R> d;
  Reader reader(j, d.replaced);
  fields(d.value, reader);
  // Only after all fields are taken; moved earlier, extra would hold the known fields too and the
  // reader would find none.
  d.value.extra = std::move(reader.rest);
  return d;
}

template <class R, class Fields>
json encode(const R& r, Fields fields) {
  // The known fields are written over this copy, so a key that is in both takes the struct's
  // value.
  Writer w{r.extra.is_object() ? r.extra : json::object()};
  fields(r, w);
  return std::move(w.out);
}

}  // namespace

bool withinRecordDepth(std::string_view text) {
  return plat::withinDepth(text, kMaxRecordDepth);
}

std::optional<json> parseRecord(std::string_view text) {
  // Must come before the parse, which gives a discarded value for bad text instead of throwing but
  // does not limit the nesting.
  if (!withinRecordDepth(text)) return std::nullopt;
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

int ProgressRecord::tier(std::string_view name) const {
  if (int ProgressRecord::*f = tierField(name)) return this->*f;
  // A kept field is checked as the known tiers are when read: anything else is tier 1.
  const auto it = extra.is_object() ? extra.find(std::string(name)) : extra.end();
  if (it == extra.end() || !it->is_number()) return 1;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v != std::trunc(v) || v < 1) return 1;
  // Capped before the cast, since a kept number may be far beyond int: 20000 and 1e300 both give
  // 10000.
  return v > kMaxTier ? kMaxTier : static_cast<int>(v);
}

// The value is stored unchecked. One out of range stays so in a known field until the next load
// clamps it, while tier() corrects one in extra at each call.
void ProgressRecord::setTier(std::string_view name, int value) {
  if (int ProgressRecord::*f = tierField(name)) {
    this->*f = value;
    return;
  }
  // Indexing a JSON array or string by key would throw, so anything but an object is discarded
  // first.
  if (!extra.is_object()) extra = json::object();
  extra[std::string(name)] = value;
}

Decoded<ProgressRecord> ProgressRecord::fromJson(const json& j) {
  // The generic lambda lets one field list serve a mutable record with a Reader here and a const
  // one with a Writer in toJson().
  return decode<ProgressRecord>(j, [](auto& r, auto& v) { progressFields(r, v); });
}
json ProgressRecord::toJson() const {
  return encode(*this, [](auto& r, auto& v) { progressFields(r, v); });
}

Decoded<AchievementRecord> AchievementRecord::fromJson(const json& j) {
  return decode<AchievementRecord>(j, [](auto& r, auto& v) { achievementFields(r, v); });
}
json AchievementRecord::toJson() const {
  return encode(*this, [](auto& r, auto& v) { achievementFields(r, v); });
}

// These fields have no defaults, so a missing one and one of the wrong type both come out absent;
// only the latter is listed in replaced.
Decoded<SettingsRecord> SettingsRecord::fromJson(const json& j) {
  return decode<SettingsRecord>(j, [](auto& r, auto& v) { settingsFields(r, v); });
}
json SettingsRecord::toJson() const {
  return encode(*this, [](auto& r, auto& v) { settingsFields(r, v); });
}

}  // namespace vexil
