// Vexil: reads the command line, picks a backend and runs the loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "app/options.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/lock.h"
#include "screens/boot.h"

namespace {

// Far beyond any script written by hand or recorded; a longer one is not a script.
constexpr std::size_t kMaxScriptBytes = 16 << 20;

// The whole script, read only from a regular file: a device or a FIFO named by mistake
// would never end.
bool readScript(const std::string& name, std::string& text, std::string& error) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read the script " + name;
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = "--script " + name + " is not a file";
  if (ok && std::uint64_t(st.st_size) > kMaxScriptBytes) {
    ok = false;
    error =
        "--script " + name + " is longer than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
  }
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = "cannot read the script " + name;
      ok = n == 0;
      break;
    }
    text.append(buf, std::size_t(n));
    if (text.size() > kMaxScriptBytes) {
      ok = false;
      error =
          "--script " + name + " is longer than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    }
  }
  ::close(fd);
  return ok;
}

int runHeadless(const vexil::Options& o) {
  std::filesystem::path dataDir = o.dataDir;
  if (dataDir.empty()) {
    // A run of its own must never touch a player's saves.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::cerr << "vexil: cannot make a temporary data folder\n";
      return 1;
    }
    dataDir = tmpl;
  }
  // Before any record is read: two copies on one folder would each take the other's saves
  // for edits.
  std::string why;
  const auto lock = plat::FolderLock::take(dataDir, nullptr, &why);
  if (!lock) {
    std::cerr << "vexil: " << why << "\n";
    return 1;
  }
  std::FILE* out = stdout;
  if (!o.trace.empty()) {
    out = std::fopen(o.trace.c_str(), "w");
    if (!out) {
      std::cerr << "vexil: cannot write the trace to " << o.trace << "\n";
      return 1;
    }
  }
  std::string scriptText, error;
  if (!readScript(o.script, scriptText, error)) {
    std::cerr << "vexil: " << error << "\n";
    if (out != stdout) std::fclose(out);
    return 2;
  }
  std::istringstream script(std::move(scriptText));
  plat::HeadlessHost host(out);
  if (o.date) host.system.date = *o.date;
  // A headless run has no network unless it names a place to connect to.
  if (o.connect) host.system.networkUp.reset();
  vexil::Booted booted = vexil::boot({.host = host.services(),
                                      .trace = &host.trace,
                                      .device = o.device,
                                      .documents = dataDir,
                                      .assets = o.assets,
                                      .seed = vexil::runSeed(o),
                                      .ads = o.ads,
                                      .connect = o.connect});
  plat::HeadlessRunner::Hooks hooks;
  hooks.state = [&] { return booted.app->stateJson(); };
  hooks.screenshot = [&](const std::string& file) {
    std::string error;
    const bool ok = host.screenshot(*booted.platform, file, &error);
    if (!ok) std::cerr << "vexil: screenshot " << file << ": " << error << "\n";
    return ok;
  };
  plat::HeadlessRunner runner(*booted.platform, host.system, host.trace, hooks);
  booted.app->start();
  int status = runner.run(script, o.script, std::cerr);
  if (out != stdout && std::fclose(out) != 0) host.trace.setFailed();
  if (host.trace.failed()) {
    std::cerr << "vexil: cannot write the trace to "
              << (o.trace.empty() ? std::string("standard output") : o.trace) << "\n";
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  vexil::Options o;
  std::string error;
  if (!vexil::parseOptions(argc, argv, o, error)) {
    std::cerr << "vexil: " << error << "\n" << vexil::usage();
    return 2;
  }
  if (o.help) {
    std::cout << vexil::usage();
    return 0;
  }
  if (o.version) {
    std::cout << vexil::versionText();
    return 0;
  }
  if (o.assets.empty()) o.assets = VEXIL_ASSET_DIR;
  if (!vexil::checkPlaces(o, error)) {
    std::cerr << "vexil: " << error << "\n";
    return 2;
  }
  if (o.headless) return runHeadless(o);
  return vexil::runWindow(o);
}
