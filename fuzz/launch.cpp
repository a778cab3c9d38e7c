// The whole launch check in this process, on the virtual clock, over saved files of any
// content. The input holds the files in the order of kFiles, each ended by a line "%%"; files
// past the last part are absent, a part "(absent)" is absent too, and a part "(folder)" is a
// folder of that name, which no read may wait on.
//
// A launch must route on from the logo without ending the app, and whatever it leaves behind
// must be accepted by the next launch: no record it kept or wrote reads as damaged or edited.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/storage/storage.h"
#include "fuzz/support.h"
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/media/fonts.h"
#include "platform/trace.h"
#include "screens/start/boot.h"

namespace vexil::fuzz {
namespace {

constexpr std::string_view kFiles[] = {kProgressFile, kAchievementFile, kSettingsFile, kDigestFile,
                                       "best.score"};
constexpr std::string_view kEnd = "\n%%\n";

const Folder& documents() {
  static Folder f;
  return f;
}

// Opened fonts are kept from one input to the next: opening them is most of a boot.
plat::TtfFontLibrary& fonts() {
  static plat::TtfFontLibrary f;
  return f;
}

void lay(std::string_view input) {
  const Folder& docs = documents();
  docs.empty();
  for (std::string_view name : kFiles) {
    if (input.empty()) break;
    const auto end = input.find(kEnd);
    const std::string_view text = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + kEnd.size());
    const auto path = docs.path() / name;
    if (text == "(absent)") continue;
    if (text == "(folder)") {
      std::filesystem::create_directory(path);
      continue;
    }
    std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
  }
}

struct Launch {
  std::vector<std::string> console;
  std::string scene;
  bool ended = false;
};

// One run of the app from boot, for `ms` of virtual time.
Launch launch(double ms) {
  plat::Trace trace(nullptr);
  trace.keep(true);
  plat::RecordedSystem system(trace);
  plat::RecordedAudio audio(trace);
  Booted booted = boot({.host = {system, audio, fonts()},
                        .trace = &trace,
                        .documents = documents().path(),
                        .assets = VEXIL_ASSET_DIR});
  booted.platform->files().setDurable(false);
  plat::HeadlessRunner runner(*booted.platform, system, trace, {});
  booted.app->start();
  runner.advance(ms);
  Launch l;
  l.scene = booted.platform->scenes().current();
  l.ended = system.exitRequested();
  // The app and its file writer go first: what it handed over reaches the disk.
  booted.app.reset();
  for (const auto& line : trace.kept())
    if (line["event"] == "console") l.console.push_back(line["text"]);
  return l;
}

std::string lines(const Launch& l) {
  std::string out = "scene " + l.scene + "\n";
  for (const auto& c : l.console) out += "  " + c + "\n";
  return out;
}

// What a launch left for the next one.
std::string folder() {
  std::string out = "files:\n";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(documents().path(), ec)) {
    out += "  " + e.path().filename().string();
    if (e.is_regular_file(ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      // The text tables the game writes beside the records are long and beside the point.
      const std::string text(std::istreambuf_iterator<char>(in), {});
      out += ": " + text.substr(0, 300) + (text.size() > 300 ? "..." : "");
    }
    out += "\n";
  }
  return out;
}

bool said(const Launch& l, std::string_view start) {
  for (const auto& c : l.console)
    if (c.rfind(start, 0) == 0) return true;
  return false;
}

}  // namespace
}  // namespace vexil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::fuzz;
  lay(std::string_view(reinterpret_cast<const char*>(data), size));

  // The logo's fade, 700 ms behind it, the next fade, and some of the next screen.
  const Launch first = launch(2000);
  check(!first.ended, "the launch check ended the app", [&] { return lines(first); });
  check(first.scene != "chkftl" && !first.scene.empty(), "the launch check did not route on",
        [&] { return lines(first); });

  const std::string left = folder();
  const Launch second = launch(1500);
  const auto both = [&] { return "first " + lines(first) + left + "next " + lines(second); };
  check(!second.ended, "the next launch ended the app", both);
  // An undecodable best.score is set aside by the save that replaces it, and no save came.
  const bool damaged = std::any_of(second.console.begin(), second.console.end(), [](auto& c) {
    return c.rfind("BAD RECORD", 0) == 0 && c.find("best.score") == std::string::npos;
  });
  check(!damaged, "the next launch found a damaged record", both);
  check(!said(second, "YOU CHEATED"), "the next launch found an edited record", both);
  check(said(second, "You played this game before!"), "the next launch took a new player", both);
  return 0;
}
