// Saved-record text as the launch check meets it: decoded, written back and read again, and
// taken as the digest record that vouches for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "frame/storage/records.h"
#include "frame/storage/storage.h"
#include "fuzz/support.h"
#include "platform/md5.h"

namespace vexil::fuzz {
namespace {

using nlohmann::json;

std::string show(const json& j) {
  return Storage::encode(j);
}

// A save of what was read must read back as itself, with nothing left to replace, or each
// launch would report or change the record again.
template <class R>
void roundTrip(const json& table, const char* kind) {
  const json first = R::fromJson(table).value.toJson();
  const std::string text = Storage::encode(first);
  const auto again = parseRecord(text);
  check(again.has_value(), kind, [&] { return "a written record does not parse: " + text; });
  check(*again == first, kind, [&] { return "the written text reads as another table: " + text; });
  const auto decoded = R::fromJson(*again);
  check(decoded.replaced.empty(), kind, [&] {
    return "a written record has fields to replace (" + decoded.replaced.front() + "): " + text;
  });
  const json second = decoded.value.toJson();
  check(second == first, kind,
        [&] { return "decode and encode is not stable: " + text + " -> " + show(second); });
}

// What Storage puts in "hashd": the digest of the record's text without it.
json sealed(json table) {
  table.erase("hashd");
  const std::string digest = plat::md5Hex(Storage::encode(table));
  table["hashd"] = digest;
  return table;
}

void digests(const std::optional<json>& parsed, std::string_view text) {
  check(isGenuine(std::nullopt, kProgressFile, text), "no digest record is genuine");
  check(isGenuine(parsed, kSettingsFile, text), "an unguarded record is genuine");
  if (!parsed) return;
  const bool intact = digestRecordIntact(*parsed);
  const bool genuine = isGenuine(parsed, kProgressFile, text);
  check(intact || genuine, "a damaged digest record counts as absent",
        [&] { return std::string(text); });

  // Sealed as the game writes it, and read back from its file.
  const json seal = sealed(*parsed);
  check(digestRecordIntact(seal), "a sealed digest record checks", [&] { return show(seal); });
  const auto reread = parseRecord(Storage::encode(seal));
  check(reread && digestRecordIntact(*reread), "a sealed digest record checks once saved",
        [&] { return show(seal); });

  json vouching = *parsed;
  vouching["hashc"] = plat::md5Hex(text);
  vouching["hasha"] = plat::md5Hex(text);
  vouching.erase("hashd");
  check(isGenuine(vouching, kProgressFile, text) && isGenuine(vouching, kAchievementFile, text),
        "an unsealed digest record naming the text vouches for it", [&] { return show(vouching); });
  vouching = sealed(vouching);
  check(isGenuine(vouching, kProgressFile, text) && isGenuine(vouching, kAchievementFile, text),
        "a sealed digest record naming the text vouches for it", [&] { return show(vouching); });

  json other = *parsed;
  for (const char* key : {"hashc", "pendc", "hasha", "penda"}) other.erase(key);
  other["hashc"] = plat::md5Hex(std::string(text) + " ");
  other = sealed(other);
  check(!isGenuine(other, kProgressFile, text), "a sealed digest of other text betrays it",
        [&] { return show(other); });
  other["hashd"] = std::string(32, '0');
  check(isGenuine(other, kProgressFile, text), "a broken seal counts as no digest record",
        [&] { return show(other); });
}

}  // namespace
}  // namespace vexil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parseRecord(text);
  fuzz::digests(parsed, text);
  if (!parsed) return 0;
  fuzz::roundTrip<ProgressRecord>(*parsed, "progress record");
  fuzz::roundTrip<AchievementRecord>(*parsed, "achievement record");
  fuzz::roundTrip<SettingsRecord>(*parsed, "settings record");
  // A table inside a record is what an older or newer version may have put in a field.
  for (const auto& [key, value] : parsed->items()) {
    fuzz::roundTrip<ProgressRecord>(value, "progress record from a field");
    fuzz::roundTrip<SettingsRecord>(value, "settings record from a field");
  }
  return 0;
}
