#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "frame/storage/records.h"
#include "platform/filewriter.h"

namespace vexil {

// The saved files of the documents folder.
inline constexpr std::string_view kProgressFile = "chkftl2.hl1";
inline constexpr std::string_view kAchievementFile = "acs.ac1";
inline constexpr std::string_view kSettingsFile = "sfxset.hl1";
inline constexpr std::string_view kDigestFile = "cbadsdata.hl3";
// No record comes near this; a longer one is damage or somebody else's file, and taking it
// in would make every save re-encode and re-hash all of it.
inline constexpr std::size_t kMaxRecordBytes = 1 << 20;

// The digest fields of the shared table `adt`.
struct DigestState {
  std::string hashc;    // expected digest of the progress record's file
  std::string hasha;    // expected digest of the achievement record's file
  int hashw = 0;        // kept for the state line: the digest record is written behind the game
  int firstlaunch = 0;  // 0: loads adopt the file's digest; 1 (verified run): loads compare
};

// Whether a guarded record's text is the one the game last wrote, as the digest record
// ("cbadsdata.hl3", as read, none when absent or undecodable) says; for the launch check.
// Besides "hashc" and "hasha" the digest record may name the digest a save was about to
// write ("pendc", "penda"): a crash between the two files leaves that one on disk, and it
// is genuine too. No digest record at all counts as genuine: a crash after the launch
// check deleted it leaves a returning player so, and wiping their progress would be wrong.
// Names other than the two guarded records have nothing to check and are genuine.
// A digest record that fails its own check (see digestRecordIntact) counts as absent.
bool isGenuine(const std::optional<nlohmann::json>& digestRecord, std::string_view name,
               std::string_view text);

// saveTable, loadTable, the plain save and resetprogress of `adt`, with their digest
// bookkeeping. Nothing here throws to the caller.
// The digest record carries the digest of its other fields ("hashd"), so that damage to it
// reads as a lost digest record rather than as an edit of the records it guards. A record
// without the field, from an older version, is taken as it is.
bool digestRecordIntact(const nlohmann::json& digestRecord);

class Storage {
 public:
  Storage(plat::FileWriter& writer, DigestState& digests,
          std::function<void(const std::string&)> console, std::function<void()> endApp);

  // Hands the table over to be written as the named record, after which the digest record is
  // rewritten; the game's digests and every later load see it at once. For a guarded record
  // the digest record first names the coming digest, so that a crash at any instant leaves a
  // pair that isGenuine accepts; if that cannot be written, neither is the record. False when
  // the app has ended, or when an inline writer failed (the digest record is then as it was).
  bool saveTable(const nlohmann::json& table, const std::string& name);
  // A record as loaded: its table, or none. `unreadable` tells a record that is there but
  // cannot be used (not a regular file, too long, not a JSON object, nested too deeply, or a
  // damaged digest record) from one that is simply missing. An unreadable file is moved
  // aside to the first free "NAME.bad", "NAME.bad.1", ... with a console line, so it costs
  // only itself. One that cannot be moved is never written over: for the rest of the run
  // every save of the name fails (and so does every save of a guarded record, when it is the
  // digest record).
  struct Loaded {
    std::optional<nlohmann::json> table;
    bool unreadable = false;
  };
  Loaded load(const std::string& name);
  // The record's table; none when it is missing or unreadable (as load), or fails a verified
  // run's digest check (which ends the app).
  std::optional<nlohmann::json> loadTable(const std::string& name) { return load(name).table; }
  // Writes a file without any digest work.
  bool plainSave(const nlohmann::json& table, const std::string& name);
  // Writes the default progress record (or the one given) and the default achievement record.
  void resetprogress(const ProgressRecord& progress = ProgressRecord{});

  // True once a digest mismatch has ended the app; every later save and load is refused,
  // so nothing more is written.
  bool ended() const { return ended_; }

  // The exact text a table is saved as.
  static std::string encode(const nlohmann::json& table);
  // The digest record's text for these digests, with the pending digest of one record.
  static std::string digestRecordText(const std::string& hashc, const std::string& hasha,
                                      std::string_view pendingKey = {},
                                      const std::string& pending = {});

 private:
  // The digests of the guarded records as they are on disk, kept by the writer's thread.
  struct OnDisk {
    std::string hashc, hasha;
  };
  std::string* heldDigest(std::string_view name);
  Loaded unreadable(const std::string& name);
  // A save refused because what it would replace could not be kept: it is handed over as a
  // write that fails, so that the failure is told as any other.
  bool refuse(const std::string& name, std::string text);
  bool blocked(const std::string& name) const { return blocked_.count(name) > 0; }
  void say(const std::string& line) {
    if (console_) console_(line);
  }

  plat::FileWriter& writer_;
  DigestState& digests_;
  std::function<void(const std::string&)> console_;
  std::function<void()> endApp_;
  // Made at the first save, from the digests loaded until then, which are the disk's own;
  // from then on only the writer's thread touches it.
  std::shared_ptr<OnDisk> onDisk_;
  bool ended_ = false;
  std::set<std::string> blocked_;  // unreadable records that could not be moved aside
};

}  // namespace vexil
