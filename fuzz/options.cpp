// The command line, of any words. A parse must never crash, and what it takes must be what
// was written: no number wrapped or clamped on the way, no date past the calendar's end.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::fuzz;
  // Words end at a NUL byte, as in argv.
  std::vector<std::string> words{"vexil"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += char(data[i]);
    }
  }
  words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  vexil::Options o;
  std::string error;
  const bool ok = vexil::parseOptions(int(words.size()), argv.data(), o, error);
  check(ok == error.empty(), "an error comes with a refusal and only then", [&] { return error; });
  if (!ok) return 0;
  // The value a number took is one written after its flag, all digits, read back exactly.
  // Which one is not checked here: a flag's name can itself be another option's value.
  for (const char* flag : {"--seed", "--date"}) {
    const bool set = std::string(flag) == "--seed" ? o.seed.has_value() : o.date.has_value();
    if (!set) continue;
    const std::uint64_t took =
        std::string(flag) == "--seed" ? *o.seed : static_cast<std::uint64_t>(*o.date);
    bool written = false;
    for (std::size_t i = 1; i + 1 < words.size() && !written; ++i) {
      if (words[i] != flag) continue;
      const std::string& v = words[i + 1];
      std::uint64_t n = 0;
      const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      written = r.ec == std::errc() && r.ptr == v.data() + v.size() && n == took;
    }
    check(written, "a number is taken as written, all digits",
          [&] { return std::string(flag) + " took " + std::to_string(took); });
  }
  if (o.date) check(*o.date >= 0 && *o.date <= 253402300799, "a date within the calendar");
  return 0;
}
