// The headless runner's script text. Its parser is private to HeadlessRunner, so a real
// runner reads each script over a booted app that has already asked to end: the whole text
// is parsed, and of the commands only the first is carried out, without a frame. That keeps
// "wait 1e9" as quick as a comment.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "screens/start/boot.h"

namespace vexil::fuzz {
namespace {

struct World {
  World() {
    booted = boot({.host = host.services(),
                   .trace = &host.trace,
                   .documents = docs.path(),
                   .assets = VEXIL_ASSET_DIR});
    booted.platform->files().setDurable(false);
    host.system.requestExit();
  }
  Folder docs;
  plat::HeadlessHost host;
  Booted booted;
};

World& world() {
  static World w;
  return w;
}

// The lines std::getline gives.
int lineCount(std::string_view text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n + (!text.empty() && text.back() != '\n');
}

}  // namespace
}  // namespace vexil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::fuzz;
  World& w = world();
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::HeadlessRunner::Hooks hooks;
  hooks.state = [&w] { return w.booted.app->stateJson(); };
  plat::HeadlessRunner runner(*w.booted.platform, w.host.system, w.host.trace, hooks);
  std::istringstream in(text);
  std::ostringstream err;
  const int status = runner.run(in, "fuzz", err);
  const std::string message = err.str();

  check(status == 0 || status == 2, "the exit status is 0 or 2", [&] { return message; });
  check((status == 0) == message.empty(), "a message comes with status 2 and only then",
        [&] { return std::to_string(status) + " " + message; });
  if (status == 0) return 0;
  // "fuzz:LINE: what", one line, naming a line of the script.
  check(message.rfind("fuzz:", 0) == 0 && message.back() == '\n' &&
            message.find('\n') == message.size() - 1,
        "the message is one line naming the script", [&] { return message; });
  std::size_t end = 0;
  int line = 0;
  try {
    line = std::stoi(message.substr(5), &end);
  } catch (...) {
    fail("the message names a line number", message);
  }
  check(message.compare(5 + end, 2, ": ") == 0, "the line number is followed by \": \"",
        [&] { return message; });
  check(line >= 1 && line <= lineCount(text), "the message names a line of the script",
        [&] { return std::to_string(lineCount(text)) + " lines: " + message; });
  return 0;
}
