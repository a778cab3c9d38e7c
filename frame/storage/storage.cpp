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

Storage::Storage(plat::FileWriter& writer, DigestState& digests,
                 std::function<void(const std::string&)> console, std::function<void()> endApp)
    : writer_(writer),
      digests_(digests),
      console_(std::move(console)),
      endApp_(std::move(endApp)) {}

std::string Storage::encode(const json& table) {
  // Replacing bad UTF-8 instead of throwing: a save must not crash on a stray byte.
  return table.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Storage::digestRecordText(const std::string& hashc, const std::string& hasha,
                                      std::string_view pendingKey, const std::string& pending) {
  json table = {{"hasha", hasha}, {"hashc", hashc}};
  if (!pendingKey.empty()) table[std::string(pendingKey)] = pending;
  table["hashd"] = plat::md5Hex(encode(table));
  return encode(table);
}

std::string* Storage::heldDigest(std::string_view name) {
  if (name == kProgressFile) return &digests_.hashc;
  if (name == kAchievementFile) return &digests_.hasha;
  return nullptr;
}

bool Storage::refuse(const std::string& name, std::string text) {
  writer_.save(name, {.text = std::move(text), .put = [](plat::Files&) { return false; }});
  return false;
}

bool Storage::saveTable(const json& table, const std::string& name) {
  if (ended_) return false;
  if (!onDisk_) onDisk_ = std::make_shared<OnDisk>(OnDisk{digests_.hashc, digests_.hasha});
  std::string text = encode(table);
  const std::string digest = plat::md5Hex(text);
  // The game's own view moves on at once, whatever the disk does: a write that fails keeps
  // its text for the rest of the run's reads, so the two never disagree.
  if (std::string* held = heldDigest(name)) *held = digest;
  const std::string digestFile(kDigestFile);
  // A guarded record is never written without its coming digest in the digest record.
  if (blocked(name) || (digestKeys(name) && blocked(digestFile)))
    return refuse(name, std::move(text));
  const bool digestBlocked = blocked(digestFile);

  // On the writer's thread, with the digests that are on disk at that moment.
  auto put = [onDisk = onDisk_, name, text, digest, digestFile, digestBlocked,
              keys = digestKeys(name)](plat::Files& files) {
    auto digestRecord = [&](std::string_view pendingKey = {}) {
      return !digestBlocked &&
             files.write(digestFile,
                         digestRecordText(onDisk->hashc, onDisk->hasha, pendingKey, digest));
    };
    if (keys) {
      if (!files.stage(name, text)) return false;
      const auto before = files.read(digestFile);
      if (!digestRecord(keys->pending)) {
        files.discard(name);
        return false;
      }
      if (!files.commit(name)) {
        // The old record still matches; put the digest record back as it was.
        if (before) {
          files.write(digestFile, *before);
        } else {
          files.remove(digestFile);
        }
        return false;
      }
      (name == kProgressFile ? onDisk->hashc : onDisk->hasha) = digest;
    } else if (!files.write(name, text)) {
      return false;
    }
    // A failure here leaves the record's digest named as pending, which is still accepted.
    digestRecord();
    return true;
  };
  plat::FileWriter::Save save{.text = std::move(text), .put = std::move(put)};
  if (!digestBlocked)
    save.alsoShows = {{digestFile, digestRecordText(digests_.hashc, digests_.hasha)}};
  return writer_.save(name, std::move(save));
}

Storage::Loaded Storage::unreadable(const std::string& name) {
  say("BAD RECORD. ~load " + name);
  // Moved, not overwritten: the bytes stay for a look, and the name is free for a good record.
  if (auto kept = writer_.files().keepAside(name)) {
    say("KEPT AS " + *kept);
    blocked_.erase(name);
  } else {
    blocked_.insert(name);
    say(name + " cannot be moved aside; nothing is saved over it");
  }
  return {std::nullopt, true};
}

Storage::Loaded Storage::load(const std::string& name) {
  if (ended_) return {};
  const auto read = writer_.readFile(name, kMaxRecordBytes);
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
  if (blocked(name)) return refuse(name, encode(table));
  return writer_.write(name, encode(table));
}

void Storage::resetprogress(const ProgressRecord& progress) {
  saveTable(progress.toJson(), std::string(kProgressFile));
  saveTable(AchievementRecord{}.toJson(), std::string(kAchievementFile));
}

}  // namespace vexil
