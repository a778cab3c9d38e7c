#include "frame/storage/storage.h"

#include "frame/storage/records.h"
#include "platform/md5.h"

namespace vexil {

using nlohmann::json;

namespace {

struct DigestKeys {
  const char* held;
  const char* pending;
};

std::optional<DigestKeys> digestKeys(std::string_view name) {
  if (name == kProgressFile) return DigestKeys{"hashc", "pendc"};
  if (name == kAchievementFile) return DigestKeys{"hasha", "penda"};
  return std::nullopt;
}

}  // namespace

bool digestRecordIntact(const json& digestRecord) {
  if (!digestRecord.is_object()) return false;
  auto it = digestRecord.find("hashd");
  if (it == digestRecord.end()) return true;
  if (!it->is_string()) return false;
  json rest = digestRecord;
  rest.erase("hashd");
  return it->get<std::string>() == plat::md5Hex(Storage::encode(rest));
}

bool isGenuine(const std::optional<json>& digestRecord, std::string_view name,
               std::string_view text) {
  const auto keys = digestKeys(name);
  if (!keys || !digestRecord) return true;
  if (!digestRecord->is_object()) return false;
  if (!digestRecordIntact(*digestRecord)) return true;
  const std::string digest = plat::md5Hex(text);
  for (const char* key : {keys->held, keys->pending}) {
    auto it = digestRecord->find(key);
    if (it != digestRecord->end() && it->is_string() && it->get<std::string>() == digest) {
      return true;
    }
  }
  return false;
}

Storage::Storage(plat::Files& files, DigestState& digests,
                 std::function<void(const std::string&)> console, std::function<void()> endApp)
    : files_(files), digests_(digests), console_(std::move(console)), endApp_(std::move(endApp)) {}

std::string Storage::encode(const json& table) {
  // Replacing bad UTF-8 instead of throwing: a save must not crash on a stray byte.
  return table.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string* Storage::heldDigest(std::string_view name) {
  if (name == kProgressFile) return &digests_.hashc;
  if (name == kAchievementFile) return &digests_.hasha;
  return nullptr;
}

bool Storage::saveTable(const json& table, const std::string& name) {
  if (ended_) return false;
  const std::string text = encode(table);
  std::string* held = heldDigest(name);
  if (held && digests_.hashw == 0) {
    const std::string digest = plat::md5Hex(text);
    if (!files_.stage(name, text)) return false;
    const auto before = files_.read(std::string(kDigestFile));
    if (!writeDigestRecord(digestKeys(name)->pending, digest)) {
      files_.discard(name);
      return false;
    }
    if (!files_.commit(name)) {
      // The old record still matches; put the digest record back as it was.
      if (before) {
        files_.write(std::string(kDigestFile), *before);
      } else {
        files_.remove(std::string(kDigestFile));
      }
      return false;
    }
    *held = digest;
  } else {
    if (!files_.write(name, text)) return false;
    if (held) *held = plat::md5Hex(text);
  }
  // A failure here leaves the record's digest named as pending, which is still accepted.
  if (digests_.hashw == 0) writeDigestRecord();
  digests_.hashw = 0;
  return true;
}

bool Storage::writeDigestRecord(std::string_view pendingKey, const std::string& pending) {
  json table = {{"hasha", digests_.hasha}, {"hashc", digests_.hashc}};
  if (!pendingKey.empty()) table[std::string(pendingKey)] = pending;
  table["hashd"] = plat::md5Hex(encode(table));
  digests_.hashw = 1;
  const bool ok = saveTable(table, std::string(kDigestFile));
  digests_.hashw = 0;
  return ok;
}

Storage::Loaded Storage::unreadable(const std::string& name) {
  say("BAD RECORD. ~load " + name);
  // Moved, not overwritten: the bytes stay for a look, and the name is free for a good record.
  if (files_.keepAside(name)) say("KEPT AS " + name + ".bad");
  return {std::nullopt, true};
}

Storage::Loaded Storage::load(const std::string& name) {
  if (ended_) return {};
  const auto read = files_.readFile(name, kMaxRecordBytes);
  if (read.found == plat::Files::Found::Missing) return {};
  if (read.found == plat::Files::Found::Unreadable) return unreadable(name);
  const std::string& text = read.text;
  if (std::string* held = heldDigest(name)) {
    if (digests_.firstlaunch == 0) {
      say("FILE READ");
      *held = plat::md5Hex(text);
    } else {
      say(name == kProgressFile ? "CHKFTL READ" : "ACS READ");
      if (plat::md5Hex(text) != *held) {
        say("YOU CHEATED. ~load");
        ended_ = true;
        if (endApp_) endApp_();
        return {};
      }
      say("GOOD CITIZEN. ~load");
    }
  }
  auto table = parseRecord(text);
  if (!table || (name == kDigestFile && !digestRecordIntact(*table))) return unreadable(name);
  return {std::move(table), false};
}

bool Storage::plainSave(const json& table, const std::string& name) {
  if (ended_) return false;
  return files_.write(name, encode(table));
}

void Storage::resetprogress(const ProgressRecord& progress) {
  saveTable(progress.toJson(), std::string(kProgressFile));
  saveTable(AchievementRecord{}.toJson(), std::string(kAchievementFile));
}

}  // namespace vexil
