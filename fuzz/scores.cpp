// The best-score file as the launch reads it: whatever the bytes, a table comes out, and it
// saves and reads back as itself; the quick reader of the game's own text and the general
// reader agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/storage/scores.h"
#include "fuzz/support.h"
#include "platform/filewriter.h"

namespace vexil::fuzz {
namespace {

constexpr std::int64_t kNow = 1781524800;

struct Disk {
  Disk() {
    files.setDurable(false);
    writer.onNote([this](const std::string& line) { notes.push_back(line); });
  }
  Folder folder;
  plat::Files files{folder.path()};
  plat::FileWriter writer{files};
  std::vector<std::string> notes;  // what the writer said since the input began
};

Disk& disk() {
  static Disk d;
  return d;
}

bool higher(const ScoreRow& a, const ScoreRow& b) {
  return a.value > b.value;
}

bool sameRows(const ScoreTable& a, const ScoreTable& b) {
  return std::equal(a.rows().begin(), a.rows().end(), b.rows().begin(), b.rows().end(),
                    [](const ScoreRow& x, const ScoreRow& y) {
                      return x.name == y.name && x.value == y.value && x.date == y.date;
                    });
}

// The table the file holds; `kept` is what save() set aside as unreadable, if anything.
struct Loaded {
  ScoreTable table;
  std::optional<std::string> kept;
};

// Through the writer, which hands back what it was given before it is on the disk. A copy
// kept aside is looked for where the writer said it put it, once it has caught up.
Loaded load(const std::string& text) {
  Disk& d = disk();
  plat::FileWriter& w = d.writer;
  // Each input starts from a disk that has caught up with the one before, with no copies.
  w.flush();
  for (int n = 0; d.files.exists("best.score.bad" + (n ? "." + std::to_string(n) : "")); ++n)
    d.files.remove("best.score.bad" + (n ? "." + std::to_string(n) : ""));
  d.notes.clear();
  w.write("best.score", text);
  Loaded l{ScoreTable("best", w, [] { return kNow; }), std::nullopt};
  l.table.load();
  check(std::is_sorted(l.table.rows().begin(), l.table.rows().end(), higher),
        "rows are highest first after a load");
  l.table.save();
  const auto saved = w.read("best.score");
  const std::string encoded = l.table.encode();
  check(saved == encoded, "the file saved is the text encode() gives",
        [&] { return saved.value_or("(none)") + "\n" + encoded; });
  w.flush();
  constexpr std::string_view kKept = "KEPT AS ";
  for (const std::string& note : d.notes) {
    if (!note.starts_with(kKept)) continue;
    check(!l.kept, "an unreadable file is kept once");
    l.kept = d.files.read(note.substr(kKept.size()));
    check(l.kept.has_value(), "the copy is where the writer said", [&] { return note; });
  }
  return l;
}

void onDisk(const Loaded& last) {
  Disk& d = disk();
  d.writer.flush();
  check(d.files.read("best.score") == last.table.encode(), "the last save reached the disk");
}

}  // namespace
}  // namespace vexil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::fuzz;
  const std::string text(reinterpret_cast<const char*>(data), size);

  auto first = load(text);
  if (first.kept) {
    check(*first.kept == text, "an unreadable file is kept as it was");
    // A file with a bad row is kept whole, and the rows that decode stay in the table.
  }

  // What the game wrote must read back whole, and then stay as it is.
  const std::string written = first.table.encode();
  auto second = load(written);
  check(!second.kept, "the game's own file reads", [&] { return written; });
  check(sameRows(first.table, second.table) &&
            first.table.defaultName() == second.table.defaultName(),
        "a saved table reads back as itself", [&] { return written; });
  // Laid out differently, the same document can only go through the general reader. The JSON
  // library ends a text at its first NUL byte, the game's reader does not: such a text is not
  // the same document to both.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_discarded() && text.find('\0') == std::string::npos) {
    const std::string spaced = doc.dump(1);
    auto general = load(spaced);
    check(general.table.encode() == written, "both readers give the same table",
          [&] { return written + "\n" + general.table.encode(); });
  }

  const std::string rewritten = second.table.encode();
  auto third = load(rewritten);
  check(third.table.encode() == rewritten, "a saved table's text is stable",
        [&] { return rewritten + "\n" + third.table.encode(); });

  onDisk(third);

  // A new row goes where a sort would put it, after the rows of equal value.
  if (!first.table.rows().empty()) {
    const double value = first.table.rows().back().value;
    first.table.add(std::nullopt, value);
    const auto& rows = first.table.rows();
    check(std::is_sorted(rows.begin(), rows.end(), higher), "rows stay sorted after an add");
    check(rows.back().value == value && rows.back().date == kNow &&
              rows.back().name == first.table.defaultName().value_or(""),
          "an added row of the lowest value goes last");
  }
  return 0;
}
