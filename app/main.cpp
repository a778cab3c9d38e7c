// Vexil: reads the command line, picks a backend and runs the loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/lastnet.h"
#include "app/options.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/lock.h"
#include "platform/replay.h"
#include "screens/start/boot.h"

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

// The game's art, sound and fonts: named on the command line or by VEXIL_DATA_DIR, else found
// from the binary's own place, installed (share/vexil beside bin/) or in the build tree
// (assets/ beside it). Empty when there are none.
std::filesystem::path findAssets(const std::filesystem::path& given, const char* argv0) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("VEXIL_DATA_DIR"); env && *env) return env;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  const std::filesystem::path dir = self.parent_path();
  for (const auto& root : {dir / ".." / "share" / "vexil", dir / "assets"}) {
    if (std::filesystem::exists(root / "fonts" / "JosefinSans-Regular.ttf", ec))
      return root.lexically_normal();
  }
  return {};
}

// A folder of its own for a run that must never touch a player's saves; empty on failure.
std::filesystem::path freshFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

// Reads the replay o names and sets out the run it recorded: its saves in dataDir, its seed,
// device and calendar in o. Gives 0, or the exit status of a replay that cannot be played.
int loadReplay(vexil::Options& o, const std::filesystem::path& dataDir, plat::Replay& replay) {
  std::ifstream in(o.replay, std::ios::binary);
  if (!in) {
    std::cerr << "vexil: cannot read the replay " << o.replay << "\n";
    return 2;
  }
  std::string error;
  if (!plat::readReplay(in, vexil::version(), replay, error)) {
    std::cerr << "vexil: " << o.replay << ": " << error << "\n";
    return 2;
  }
  for (const auto& [name, bytes] : replay.header.files) {
    std::ofstream f(dataDir / name, std::ios::binary);
    f << bytes;
    if (!f) {
      std::cerr << "vexil: cannot set out the replay's saves in " << dataDir << "\n";
      return 1;
    }
  }
  o.seed = replay.header.seed;
  o.device = replay.header.device;
  o.deviceGiven = o.localeGiven = o.langGiven = true;
  o.date = replay.header.date;
  o.ads = plat::adModeNamed(replay.header.ads).value_or(plat::AdMode::Ok);
  o.script = o.replay;
  return 0;
}

// A replay in the window, at its own speed.
int replayInWindow(vexil::Options o) {
  const std::filesystem::path dataDir = freshFolder();
  if (dataDir.empty()) {
    std::cerr << "vexil: cannot make a temporary data folder\n";
    return 1;
  }
  plat::Replay replay;
  if (const int status = loadReplay(o, dataDir, replay)) return status;
  std::vector<plat::ReplayInput> inputs;
  std::string error;
  if (!plat::replayInputs(replay.script, inputs, error)) {
    std::cerr << "vexil: " << o.replay << ": " << error << "\n";
    return 2;
  }
  o.dataDir = dataDir;
  o.record = false;
  nlohmann::json end;
  const int status = vexil::runWindow(o, {std::move(inputs), replay.header.date, &end});
  if (status != 0) return status;
  if (end != replay.endState) {
    std::cerr << "vexil: " << o.replay << ": the replay ended in another state than the run"
              << " it recorded\n";
    return 1;
  }
  return 0;
}

// For the tests of the last net: a headless run given VEXIL_TEST_FAULT_AT=SCENE throws, as a
// fault of the game would, at the first frame once that scene is the current one.
void faultAt(vexil::Booted& booted) {
  const char* scene = std::getenv("VEXIL_TEST_FAULT_AT");
  if (!scene || !*scene) return;
  plat::Platform& p = *booted.platform;
  p.frames.add([&p, at = std::string(scene)](const plat::FrameEvent&) {
    if (p.scenes().current() == at) throw std::logic_error("test fault at " + at);
  });
}

int runHeadless(vexil::Options o) {
  std::filesystem::path dataDir = o.dataDir;
  if (dataDir.empty()) {
    dataDir = freshFolder();
    if (dataDir.empty()) {
      std::cerr << "vexil: cannot make a temporary data folder\n";
      return 1;
    }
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
  std::optional<plat::Replay> replay;
  std::istringstream replayScript;
  if (!o.replay.empty()) {
    replay.emplace();
    if (const int status = loadReplay(o, dataDir, *replay)) {
      if (out != stdout) std::fclose(out);
      return status;
    }
    replayScript.str(replay->script);
  }
  std::string scriptText, error;
  if (!replay && !readScript(o.script, scriptText, error)) {
    std::cerr << "vexil: " << error << "\n";
    if (out != stdout) std::fclose(out);
    return 2;
  }
  std::istringstream scriptFile(std::move(scriptText));
  std::istream& script = replay ? static_cast<std::istream&>(replayScript) : scriptFile;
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
  const vexil::LastNetScope net(
      {.writer = &booted.platform->writer(),
       .say = [&p = *booted.platform](const std::string& line) { p.console(line); }});
  faultAt(booted);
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
  if (replay && status == 0) {
    // A run the app ended stops before the script's last state line.
    if (host.system.exitRequested()) runner.reportState();
    if (runner.lastState() != replay->endState) {
      std::cerr << "vexil: " << o.replay << ": the replay ended in another state than the run"
                << " it recorded\n";
      status = 1;
    }
  }
  // A save that fails first here has no frame left to tell it.
  if (const auto lost = booted.app->flushAtExit()) {
    std::cerr << "vexil: " << *lost << "\n";
    if (status == 0) status = 1;
  }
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
  o.assets = findAssets(o.assets, argv[0]);
  if (o.assets.empty()) {
    std::cerr << "vexil: cannot find the game's data (share/vexil beside the binary's folder); "
                 "name it with VEXIL_DATA_DIR\n";
    return 1;
  }
  if (!vexil::checkPlaces(o, error)) {
    std::cerr << "vexil: " << error << "\n";
    return 2;
  }
  if (!o.replay.empty() && o.window) return replayInWindow(o);
  if (o.headless) return runHeadless(o);
  return vexil::runWindow(o);
}
