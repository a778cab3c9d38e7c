// Vexil: reads the command line, picks a backend and runs the loop.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/options.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/lock.h"
#include "screens/boot.h"

namespace {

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
  std::ifstream script(o.script);
  if (!script) {
    std::cerr << "vexil: cannot read the script " << o.script << "\n";
    return 1;
  }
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
  const int status = runner.run(script, o.script, std::cerr);
  if (out != stdout) std::fclose(out);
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
  if (o.assets.empty()) o.assets = VEXIL_ASSET_DIR;
  if (o.headless) return runHeadless(o);
  return vexil::runWindow(o);
}
