#include "platform/headless/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/media/offscreen.h"

namespace plat {

namespace {

// Writes bytes to `file` and says whether every one reached it: a full disk or a device such
// as /dev/full fails here, where the PNG writer's own closing would not say so.
bool writeAll(const std::string& file, const std::string& bytes, std::string* error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  int why = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!ok && error) *error = std::string("cannot write it: ") + std::strerror(why ? why : EIO);
  return ok;
}

}  // namespace

bool HeadlessHost::screenshot(Platform& platform, const std::string& file,
                              std::string* error) const {
  // Drawn into a file of our own first, then copied whole to the one asked for.
  std::error_code ec;
  std::string temp = (std::filesystem::temp_directory_path(ec) / "vexil-shot-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    if (error) *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return false;
  }
  ::close(fd);
  bool ok = renderToPng(platform.stage(), platform.images(), fonts, platform.device().screenW,
                        platform.device().screenH, temp, error);
  if (ok) {
    std::ifstream in(temp, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ok = in.good() || in.eof();
    if (!ok && error) *error = "cannot read the picture back";
    if (ok) ok = writeAll(file, bytes.str(), error);
  }
  ::unlink(temp.c_str());
  return ok;
}

}  // namespace plat
