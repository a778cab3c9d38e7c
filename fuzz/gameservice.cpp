// The desktop game service's record, gameservice.json, of any content. A record that loads
// without a word must come back as it was after a save, with what was added; one that does
// not is kept aside whole before the first save replaces it. Its views must show any dates.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/support.h"
#include "platform/gameservice.h"
#include "tests/support/services.h"

namespace vexil::fuzz {
namespace {

using nlohmann::json;

const Folder& documents() {
  static Folder f;
  return f;
}

// A service over the folder with nothing of the app.
struct Service : testing::ServiceRig {
  Service() : ServiceRig(documents().path()) {}
  std::unique_ptr<plat::LocalGameService> make() {
    return std::make_unique<plat::LocalGameService>(context());
  }
};

}  // namespace
}  // namespace vexil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::fuzz;
  const Folder& docs = documents();
  docs.empty();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(docs.path() / "gameservice.json", std::ios::binary)
      .write(text.data(), std::streamsize(text.size()));

  Service first;
  auto s = first.make();
  const bool loaded = first.console.empty();
  for (const char* view : {"leaderboards", "achievements"}) {
    s->show(view, json::object());
    first.overlay.close();
  }
  s->request("setHighScore", {{"leaderboard", "fuzz.board"}, {"score", 1}}, nullptr);
  s->request("unlockAchievement", {{"identifier", "fuzz.ac"}}, nullptr);
  const json scores = s->scores(), unlocked = s->unlocked();

  Service second;
  auto again = second.make();
  check(second.console.empty(), "a saved record loads without a word",
        [&] { return second.console.front(); });
  check(again->scores() == scores && again->unlocked() == unlocked,
        "a saved record loads back as it was", [&] { return s->encode(); });
  if (!loaded) {
    std::ifstream in(docs.path() / "gameservice.json.bad", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    check(kept == text, "a record that did not load is kept aside whole", [&] { return kept; });
  }
  return 0;
}
