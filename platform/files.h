#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// False when the JSON text nests deeper than `most` (or closes more than it opens), which a
// decoder must not be given: decoding and copying a document recurse once per level.
bool withinDepth(std::string_view text, int most);

// The bytes of a file that were read but not taken in, to be kept aside once before the file
// is replaced. Shared by the saves that replace it, whichever of them reaches the disk first.
struct AsideCopy {
  explicit AsideCopy(std::string t) : text(std::move(t)) {}
  const std::string text;
  std::string keptAs;  // the copy's name, once done
  std::atomic<bool> done{false};
};

// The primitive steps of a write or a removal, in the order a write takes them.
enum class FileOp { OpenTemp, Write, Sync, Rename, Remove };

// Whole-file access to one documents folder. A write goes to a temporary file beside the
// target and is renamed over it, so a crash at any instant leaves the old text or the new.
// Names are plain file names; a name with a path separator or "..", an empty name, "." and
// names ending in ".tmp" (our temporaries) are refused: they behave like a file that
// cannot be opened, and the disk is not touched.
class Files {
 public:
  // Called before each primitive step with the name the caller gave. Returning false makes
  // that step fail as an I/O error would; throwing stands for the process dying there.
  // Tests only.
  using FaultHook = std::function<bool(FileOp, const std::string& name)>;

  // Creates the folder when it is missing and drops temporaries a crash left (best effort).
  explicit Files(std::filesystem::path dir);

  const std::filesystem::path& dir() const { return dir_; }

  // What reading a file found. A file that is there but is not a regular file, cannot be
  // opened or read, or is longer than `limit` bytes is Unreadable; a FIFO or a device is
  // never waited on.
  enum class Found { Text, Missing, Unreadable };
  struct Read {
    Found found = Found::Missing;
    std::string text;
  };
  Read readFile(const std::string& name,
                std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
  // As readFile, but the text goes to `piece` in pieces as it is read, for a file too long to
  // hold whole beside what it is read into. What came before an Unreadable is to be dropped.
  Found readPieces(const std::string& name, std::size_t limit,
                   const std::function<void(std::string_view)>& piece) const;
  // The whole text of a readable file, or none (missing and unreadable alike).
  std::optional<std::string> read(const std::string& name) const;
  // Moves whatever is at name aside to the first free one of "name.bad", "name.bad.1", ...,
  // so that the name is free and the bytes are kept for a look beside every earlier copy.
  // Gives the name it is kept as; none when nothing could be moved.
  std::optional<std::string> keepAside(const std::string& name);
  // Writes text to the first free one of those names, for bytes that were read but not
  // taken in; gives the name, none on failure.
  std::optional<std::string> writeAside(const std::string& name, std::string_view text);
  // Writes the copy aside unless that is done already, and names it in copy.keptAs; false
  // when it fails.
  bool putAside(const std::string& name, AsideCopy& copy);
  // Replaces the file with text. False on any failure; the old file is then intact and no
  // temporary is left behind.
  bool write(const std::string& name, std::string_view text);
  // A text made in pieces: `make` hands them in order to the `put` it is given, so that a long
  // text is written without being held whole. It must make the same text every time.
  using Pieces = std::function<void(const std::function<void(std::string_view)>& put)>;
  bool write(const std::string& name, const Pieces& make);
  // True when the file is gone afterwards, also when it never existed.
  bool remove(const std::string& name);
  bool exists(const std::string& name) const;

  // The two halves of write(), for a caller that must do something between them: stage()
  // puts the text, synced, in the name's temporary file; commit() renames it over the name;
  // discard() drops it. On failure both clean up their temporary.
  bool stage(const std::string& name, std::string_view text);
  bool commit(const std::string& name);
  void discard(const std::string& name);

  static bool validName(std::string_view name);

  void setFaultHook(FaultHook hook) { hook_ = std::move(hook); }
  // Without durability writes still replace files whole, but are not flushed to the disk
  // before the rename: a crash of the machine (not of the app) could lose the last ones.
  // For test runs that write thousands of saves.
  void setDurable(bool durable) { durable_ = durable; }

 private:
  bool stagePieces(const std::string& name, const Pieces& make);
  bool step(FileOp op, const std::string& name) const { return !hook_ || hook_(op, name); }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  std::filesystem::path tempPath(const std::string& name) const { return dir_ / (name + ".tmp"); }
  void syncDir() const;
  std::optional<std::string> freeAsideName(const std::string& name) const;

  std::filesystem::path dir_;
  FaultHook hook_;
  bool durable_ = true;
};

}  // namespace plat
