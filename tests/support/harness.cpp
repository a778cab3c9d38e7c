/*
 * Boots the app headless inside the test's own process, drives it, and reads back what it did. The
 * constructor settles the documents folder first, boots the app on it, and builds the runner last
 * because that needs the booted platform. Start-up itself waits for start() or launch().
 * Afterwards scripts go through the runner, while the query methods all filter the one kept trace,
 * so clearing it empties their answers too.
 */
#include "tests/support/harness.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vexil::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-test-XXXXXX").string();
  // mkdtemp fills in the X's within the string's own buffer, so the path is taken from it only
  // afterwards.
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& text) const {
  std::ofstream(path_ / name, std::ios::binary) << text;
}

std::optional<std::string> TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Harness::Harness(Setup setup) {
  if (!setup.documents) ownDocs = std::make_unique<TempDir>();
  // A folder passed in is only borrowed and must outlive the harness.
  docs_ = setup.documents ? setup.documents : ownDocs.get();
  trace.keep(true);
  booted = boot({.host = host.services(),
                 .trace = &trace,
                 .device = setup.device,
                 .documents = docs_->path(),
                 .assets = setup.assets.empty() ? VEXIL_ASSET_DIR : setup.assets,
                 .seed = setup.seed,
                 .services = setup.services,
                 .writeBehind = setup.writeBehind});
  platform = booted.platform.get();
  app = booted.app.get();
  // Test saves need no flush to the disk; the crash tests replace whole files either way.
  platform->files().setDurable(false);
  plat::HeadlessRunner::Hooks hooks;
  // The hook captures this, so the harness must stay at its address while the runner lives.
  hooks.state = [this] { return app->stateJson(); };
  runner = std::make_unique<plat::HeadlessRunner>(*platform, *system, trace, hooks);
}

void Harness::start() {
  app->start();
}

void Harness::launch() {
  start();
  // Fade in (300), the launch check's 700 ms, and the next fade (300).
  wait(1400);
}

int Harness::script(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream err;
  const int status = runner->run(in, "test", err);
  platform->writer().flush(std::chrono::milliseconds(0));
  // Errors pile up over several calls; the status is this run's alone.
  scriptErrors += err.str();
  return status;
}

std::vector<nlohmann::json> Harness::events(const std::string& kind) const {
  std::vector<nlohmann::json> out;
  for (const auto& line : trace.kept())
    if (line["event"] == kind) out.push_back(line);
  return out;
}

std::vector<std::string> Harness::console() const {
  std::vector<std::string> out;
  for (const auto& e : events("console")) out.push_back(e["text"]);
  return out;
}

std::vector<std::string> Harness::entered() const {
  std::vector<std::string> out;
  for (const auto& e : events("scene")) out.push_back(e["name"]);
  return out;
}

}  // namespace vexil::testing
