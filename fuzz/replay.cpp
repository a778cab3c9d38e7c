// The replay reader, over any text: it never crashes, what it takes holds only values the
// command line would take, and a replay it takes is written again by the recorder into one it
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "platform/replay.h"

namespace vexil::fuzz {
namespace {

// Given to both reads in the entry point, so the first text and the recorded one are read against
// the same version.
constexpr const char* kVersion = "fuzz";

// The line of the script that gives the app this input, as the recorders write it.
std::string lineOf(const plat::ReplayInput& in) {
  // The word goes back to its phase first, so the spelling of a touch line is left to touchLine
  // alone.
  if (in.verb == "touch") return plat::touchLine(plat::touchPhaseNamed(in.word), in.x, in.y, in.id);
  if (in.verb == "key") return "key " + in.word + " " + in.word2;
  if (in.verb == "focus") return "focus " + in.word;
  if (in.verb == "alert" || in.verb == "date") return in.verb + " " + std::to_string(in.number);
  // The remaining verbs are written bare, with no argument.
  return in.verb;
}

// Coordinates are compared exactly, with no tolerance: a digit lost when a touch is written as
// text makes two inputs differ.
bool same(const plat::ReplayInput& a, const plat::ReplayInput& b) {
  return a.step == b.step && a.verb == b.verb && a.word == b.word && a.word2 == b.word2 &&
         a.x == b.x && a.y == b.y && a.id == b.id && a.number == b.number;
}

// `inputs` must come from replayInputs on this same `r`, because the last check compares its end
// with r.cutAt.
void checkHeld(const plat::Replay& r, const std::vector<plat::ReplayInput>& inputs) {
  const plat::DeviceInfo& d = r.header.device;
  check(r.header.date >= 0 && std::uint64_t(r.header.date) <= plat::kLastDate,
        "the date is one --date takes", [&] { return std::to_string(r.header.date); });
  check(d.screenW >= 1 && d.screenW <= 100000 && d.screenH >= 1 && d.screenH <= 100000,
        "the screen is one --screen takes",
        [&] { return std::to_string(d.screenW) + "x" + std::to_string(d.screenH); });
  check(r.header.ads == "ok" || r.header.ads == "fail" || r.header.ads == "slow",
        "the ads are ok, fail or slow", [&] { return r.header.ads; });
  for (const auto& file : r.header.files) {
    const std::string& name = file.first;
    check(!name.empty() && name != "." && name != ".." &&
              name.find_first_of("/\\") == std::string::npos,
          "a file is a plain name", [&] { return name; });
  }
  // On two bools, != means exactly one: a cut together with an end state fails, and so does
  // neither.
  check(r.cutAt.has_value() != r.endState.is_object(), "a replay ends in a state or a cut");
  // Starting from 0 also rules out a negative first step. Equal neighbours pass: 5, 5, 7 holds, 5,
  // 4 does not.
  long long step = 0;
  for (const plat::ReplayInput& in : inputs) {
    check(in.step >= step, "the steps never go back", [&] { return std::to_string(in.step); });
    step = in.step;
    if (in.verb == "alert") check(in.number >= 1, "an answer is a button from 1");
    if (in.verb == "date")
      check(in.number >= 0 && std::uint64_t(in.number) <= plat::kLastDate,
            "a date is one --date takes");
  }
  // The test for empty comes first because back() needs an element.
  check(!inputs.empty() && inputs.back().verb == "state", "the input ends at the state");
  if (r.cutAt) check(inputs.back().step == *r.cutAt, "a cut replay ends at its cut");
}

}  // namespace
}  // namespace vexil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::fuzz;
  // Kept from one input to the next, so each recording goes to the same path.
  static Folder folder;
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::Replay r;
  std::string error;
  if (!plat::readReplayText(text, kVersion, r, error)) {
    check(!error.empty(), "a refusal says why");
    return 0;
  }
  const auto inputs = plat::replayInputs(r);
  checkHeld(r, inputs);
  // A cut replay holds no end state object, which finish below needs, so only whole replays are
  // recorded again.
  if (r.cutAt) return 0;

  // Recorded again, it reads back as it was.
  const auto file = folder.path() / "again.vexil-replay";
  plat::ReplayWriter w;
  w.floor = 0;
  check(w.open(file, r.header, error), "the recorder takes the header", [&] { return error; });
  // The last input is the state, which finish writes from its step and r.endState. Of three
  // inputs, two go out as commands and the third gives finish its step.
  for (std::size_t i = 0; i + 1 < inputs.size(); ++i) w.command(inputs[i].step, lineOf(inputs[i]));
  std::string message;
  check(w.finish(inputs.back().step, r.endState, message), "the replay is written",
        [&] { return message; });
  check(!w.cut(), "a replay the reader took fits the recorder's limit");
  plat::Replay back;
  // Reads the recorder's own text, not the file on disk.
  check(plat::readReplayText(w.text(), kVersion, back, error), "the recorded replay reads back",
        [&] { return error + "\n" + w.text(); });
  const auto again = plat::replayInputs(back);
  const auto& a = r.header;
  const auto& b = back.header;
  check(a.seed == b.seed && a.date == b.date && a.ads == b.ads && a.files == b.files &&
            a.device.platform == b.device.platform && a.device.model == b.device.model &&
            a.device.screenW == b.device.screenW && a.device.screenH == b.device.screenH &&
            a.device.locale == b.device.locale && a.device.language == b.device.language,
        "the header reads back the same", [&] { return w.text(); });
  // Compared as written text, so 1 and 1.0 would count as different.
  check(r.endState.dump() == back.endState.dump(), "the end state reads back the same",
        [&] { return w.text(); });
  // Sizes are compared first, which keeps again[i] in range; the loop then stops at the first
  // difference.
  bool equal = inputs.size() == again.size();
  for (std::size_t i = 0; equal && i < inputs.size(); ++i) equal = same(inputs[i], again[i]);
  check(equal, "the input reads back the same", [&] { return w.text(); });
  return 0;
}
