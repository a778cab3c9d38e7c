// Vexil: reads the command line, picks a backend and runs the loop.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/options.h"
#include "frame/app.h"
#include "frame/theme/theme.h"
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace {

int runHeadless(const vexil::Options& o) {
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
  plat::Trace trace(out);
  plat::RecordedSystem system(trace);
  plat::RecordedAudio audio(trace);
  plat::Platform::Config config;
  config.device = o.device;
  config.documents = dataDir;
  config.assets = o.assets;
  config.seed = o.seed ? *o.seed : static_cast<std::uint64_t>(std::time(nullptr));
  plat::Platform platform(config, system, audio);
  trace.setClock(&platform.timers());
  platform.observer = [&](const std::string& event, const nlohmann::json& j) {
    trace.emit(event, j);
  };
  vexil::registerFonts(platform.fonts(), o.assets);

  vexil::App app(platform);
  vexil::registerAllScenes(app);
  plat::HeadlessRunner::Hooks hooks;
  hooks.state = [&] { return app.stateJson(); };
  hooks.screenshot = [&](const std::string& file) { return vexil::screenshot(platform, file); };
  plat::HeadlessRunner runner(platform, system, trace, hooks);
  app.start();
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
