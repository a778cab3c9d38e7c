#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

namespace plat {

namespace {

// Closes on every way out, a simulated crash included: a dying process loses its
// descriptors too.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Close and report, since a failed close can be the only sign of a lost write.
  bool close() {
    int f = fd;
    fd = -1;
    return ::close(f) == 0;
  }
};

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Files::Files(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  // Temporaries left by a crash; no valid name ends in ".tmp", so every one is ours.
  for (auto it = std::filesystem::directory_iterator(dir_, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& p = it->path();
    if (p.extension() == ".tmp" && it->is_regular_file(ec)) ::unlink(p.c_str());
  }
}

bool Files::validName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return !name.ends_with(".tmp");
}

Files::Found Files::readPieces(const std::string& name, std::size_t limit,
                               const std::function<void(std::string_view)>& piece) const {
  if (!validName(name)) return Found::Missing;
  // Non-blocking, so that a FIFO put in a record's place cannot hold the launch forever.
  Fd in(::open(path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.fd < 0) return errno == ENOENT ? Found::Missing : Found::Unreadable;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Found::Unreadable;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return Found::Unreadable;
  std::vector<char> buf(64 << 10);
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Found::Unreadable;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    // It may be growing under us.
    if (total > limit) return Found::Unreadable;
    piece(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  return Found::Text;
}

Files::Read Files::readFile(const std::string& name, std::size_t limit) const {
  Read r;
  std::string text;
  // Sized once from the disk, not doubled as it grows: a long file would take twice its size.
  std::error_code ec;
  if (validName(name)) {
    const auto size = std::filesystem::file_size(path(name), ec);
    if (!ec && size <= limit && size < (std::uintmax_t(1) << 32)) text.reserve(size);
  }
  r.found = readPieces(name, limit, [&text](std::string_view p) { text.append(p); });
  if (r.found == Found::Text) r.text = std::move(text);
  return r;
}

std::optional<std::string> Files::read(const std::string& name) const {
  Read r = readFile(name);
  if (r.found != Found::Text) return std::nullopt;
  return std::move(r.text);
}

bool withinDepth(std::string_view text, int most) {
  // Counted on the raw text, outside strings, before the decoder sees any of it.
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > most) return false;
    } else if ((c == ']' || c == '}') && --depth < 0) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> Files::freeAsideName(const std::string& name) const {
  // Far more than a player's folder gathers; past it the copies are not worth more.
  constexpr int kMostCopies = 1000;
  for (int n = 0; n < kMostCopies; ++n) {
    std::string candidate = name + ".bad" + (n ? "." + std::to_string(n) : "");
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(dir_ / candidate, ec);
    if (st.type() == std::filesystem::file_type::not_found) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> Files::keepAside(const std::string& name) {
  if (!validName(name)) return std::nullopt;
  const auto kept = freeAsideName(name);
  if (!kept || !step(FileOp::Rename, name) ||
      std::rename(path(name).c_str(), path(*kept).c_str()) != 0)
    return std::nullopt;
  syncDir();
  return kept;
}

std::optional<std::string> Files::writeAside(const std::string& name, std::string_view text) {
  if (!validName(name)) return std::nullopt;
  const auto kept = freeAsideName(name);
  if (!kept || !write(*kept, text)) return std::nullopt;
  return kept;
}

bool Files::putAside(const std::string& name, AsideCopy& copy) {
  if (copy.done) return true;
  const auto kept = writeAside(name, copy.text);
  if (!kept) return false;
  copy.keptAs = *kept;
  copy.done = true;
  return true;
}

bool Files::write(const std::string& name, std::string_view text) {
  return stage(name, text) && commit(name);
}

bool Files::write(const std::string& name, const Pieces& make) {
  return stagePieces(name, make) && commit(name);
}

bool Files::stage(const std::string& name, std::string_view text) {
  return stagePieces(name, [text](const std::function<void(std::string_view)>& put) { put(text); });
}

bool Files::stagePieces(const std::string& name, const Pieces& make) {
  if (!validName(name)) return false;
  const auto temp = tempPath(name);
  if (!step(FileOp::OpenTemp, name)) return false;
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.fd < 0) return false;
  bool ok = step(FileOp::Write, name);
  make([&](std::string_view piece) { ok = ok && writeAll(out.fd, piece); });
  ok = ok && step(FileOp::Sync, name) && (!durable_ || ::fsync(out.fd) == 0);
  ok = out.close() && ok;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool Files::commit(const std::string& name) {
  if (!validName(name)) return false;
  const auto temp = tempPath(name);
  if (!step(FileOp::Rename, name) || std::rename(temp.c_str(), path(name).c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Without this the rename itself may not survive a power cut; the new text is already in
  // place for this run either way, so a failure here is not a failed write.
  syncDir();
  return true;
}

void Files::discard(const std::string& name) {
  if (validName(name)) ::unlink(tempPath(name).c_str());
}

bool Files::remove(const std::string& name) {
  if (!validName(name)) return false;
  const auto p = path(name);
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(p, ec);
  if (ec && st.type() != std::filesystem::file_type::not_found) return false;
  if (st.type() == std::filesystem::file_type::not_found) return true;
  if (st.type() == std::filesystem::file_type::directory) return false;
  if (!step(FileOp::Remove, name) || ::unlink(p.c_str()) != 0) return false;
  syncDir();
  return true;
}

bool Files::exists(const std::string& name) const {
  if (!validName(name)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path(name), ec);
}

void Files::syncDir() const {
  if (!durable_) return;
  Fd d(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);
}

}  // namespace plat
