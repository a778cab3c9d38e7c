// A save that fails is written again: once the disk works, it holds what the screen showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frame/storage/records.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"
#include "tests/support/scripts.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

const std::vector<std::string> kSaved = {"chkftl2.hl1",   "acs.ac1",    "sfxset.hl1",
                                         "cbadsdata.hl3", "best.score", "gameservice.json"};

// Fails the chosen step of one file at its n-th call, or every step of every file while
// `full`, as a disk that fills and is then freed.
struct Fault {
  std::string file;
  plat::FileOp op = plat::FileOp::OpenTemp;
  int at = 0;  // 0: never
  std::atomic<bool> full = false;
  std::mutex mutex;
  std::map<std::string, int> calls;
  int failed = 0;

  // The hook returns true to let a step go ahead and false to make it fail.
  plat::Files::FaultHook hook() {
    return [this](plat::FileOp o, const std::string& name) {
      // Checked before the lock and the counting, so failures of a full disk change neither calls
      // nor failed. It is atomic because a test clears it while the run goes on.
      if (full) return false;
      std::lock_guard lock(mutex);
      // The count rises only when both step and file match. With at = 2 the first matching call
      // passes, the second fails and the third passes again; with at = 0 nothing fails, since the
      // count is at least 1 when compared.
      if (o != op || name != file || ++calls[name] != at) return true;
      ++failed;
      return false;
    };
  }
};

json lastState(const Harness& h) {
  const auto states = h.events("state");
  return states.empty() ? json() : states.back();
}

// Missing files give null, the same value a test uses for a file the state line lacks.
json onDisk(const TempDir& docs, const std::string& name) {
  const auto text = docs.read(name);
  return text ? json::parse(*text, nullptr, false) : json();
}

// What the run showed of each file, and what the disk holds after it ended.
struct Outcome {
  json shown, disk;
  std::string gameService;
};

// Plays two runs over one folder with the same Fault. Its counts carry over, so a fault at call 2
// or 3 may strike in the second run.
Outcome playNewPlayer(Fault& fault, const TempDir& docs) {
  Outcome out;
  {
    Harness first({.documents = &docs, .writeBehind = true});
    first.platform->files().setFaultHook(fault.hook());
    first.start();
    EXPECT_EQ(first.script("wait 1500\nstate\n"), 0);
  }
  {
    Harness h({.documents = &docs, .writeBehind = true});
    h.platform->files().setFaultHook(fault.hook());
    h.start();
    EXPECT_EQ(h.script(kToReturningPlayer), 0) << h.scriptErrors;
    out.shown = lastState(h)["files"];
    // The state line does not carry this file, so its text is taken from the writer while the run
    // is still alive.
    out.gameService = h.platform->writer().read("gameservice.json").value_or("");
  }
  // Read only after the second harness is gone, so that writes made while it shuts down are
  // included.
  for (const auto& name : kSaved) out.disk[name] = onDisk(docs, name);
  return out;
}

const char* opName(plat::FileOp op) {
  switch (op) {
    case plat::FileOp::OpenTemp:
      return "open";
    case plat::FileOp::Write:
      return "write";
    case plat::FileOp::Sync:
      return "fsync";
    case plat::FileOp::Rename:
      return "rename";
    case plat::FileOp::Remove:
      return "remove";
  }
  return "?";
}

TEST(SavesWrittenAgain, AOneOffFaultAnywhereLosesNothingTheLastStateLineShowed) {
  for (const auto& file : kSaved) {
    for (auto op :
         {plat::FileOp::OpenTemp, plat::FileOp::Write, plat::FileOp::Sync, plat::FileOp::Rename}) {
      // Six files, four steps and three call numbers make 72 cases, each in a folder of its own.
      for (int at : {1, 2, 3}) {
        SCOPED_TRACE(file + ": " + opName(op) + " fails at call " + std::to_string(at));
        TempDir docs;
        Fault fault;
        fault.file = file, fault.op = op, fault.at = at;
        const Outcome o = playNewPlayer(fault, docs);
        // A text still waiting is replaced by a newer one, so only the first call is sure.
        if (at == 1) {
          EXPECT_EQ(fault.failed, 1);
        }
        for (const auto& name : kSaved) {
          if (name == "gameservice.json") continue;  // not on the state line
          // A file absent from the state line becomes null and so matches a file absent from the
          // disk.
          const json shown = o.shown.contains(name) ? o.shown[name] : json();
          EXPECT_EQ(o.disk[name], shown) << name;
        }
        EXPECT_EQ(o.disk["gameservice.json"], json::parse(o.gameService, nullptr, false));
        // A further launch without faults must also find the records consistent, not just equal to
        // what was shown.
        Harness again({.documents = &docs});
        again.launch();
        for (const auto& line : again.console())
          EXPECT_EQ(line.find("CHEATED"), std::string::npos) << line;
      }
    }
  }
}

TEST(SavesWrittenAgain, TheGiftPaidWhileAProgressWriteFailedIsOnDiskAfterTheExit) {
  TempDir docs;
  Fault fault;
  fault.file = "chkftl2.hl1", fault.op = plat::FileOp::OpenTemp, fault.at = 1;
  const Outcome o = playNewPlayer(fault, docs);
  // Without this the test could pass with no write ever having failed.
  ASSERT_EQ(fault.failed, 1);
  const json shown = o.shown["chkftl2.hl1"];
  ASSERT_GT(shown["obtokens"].get<int>(), 0) << "the page showed the gift";
  EXPECT_EQ(o.disk["chkftl2.hl1"], shown);
  Harness again({.documents = &docs});
  again.launch();
  // Compares what the app loaded, so the gift must survive reading as well as writing.
  EXPECT_EQ(again.app->data.obtokens, shown["obtokens"].get<long long>());
}

TEST(SavesWrittenAgain, ANewPlayersRecordsReachADiskFullFromTheStartOnceItIsFreed) {
  TempDir docs;
  json shown;
  {
    Harness h({.documents = &docs, .writeBehind = true});
    Fault fault;
    // Set before the launch, so not even the first records can be written.
    fault.full = true;
    h.platform->files().setFaultHook(fault.hook());
    h.launch();
    // The report waits for the writer, and the next frame tells what it found.
    EXPECT_EQ(h.script("state\nwait 100\n"), 0);
    EXPECT_FALSE(docs.read("acs.ac1"));
    EXPECT_EQ(h.events("alert").size(), 1u) << "told once";
    fault.full = false;
    // The script only waits and reports, so the records must reach the disk without the player
    // doing anything to cause a save.
    EXPECT_EQ(h.script("wait 100\nstate\nwait 100\n"), 0);
    shown = lastState(h)["files"];
    const auto console = h.console();
    EXPECT_NE(std::find(console.begin(), console.end(), "PROGRESS SAVED AGAIN"), console.end());
    EXPECT_EQ(h.events("alert").size(), 1u) << "the alert stays single";
  }
  for (const std::string name : {"chkftl2.hl1", "acs.ac1", "sfxset.hl1", "cbadsdata.hl3"})
    EXPECT_EQ(onDisk(docs, name), shown[name]) << name;
  Harness again({.documents = &docs});
  again.launch();
  const auto console = again.console();
  EXPECT_NE(std::find(console.begin(), console.end(), "GOOD CITIZEN.  ~ac"), console.end());
}

TEST(SavesWrittenAgain, FirstUpgradeWonWhileTwoAchievementWritesFailIsOnDiskAfterTheExit) {
  TempDir docs;
  json shown;
  {
    Harness h({.documents = &docs, .writeBehind = true});
    h.launch();
    h.app->data.timetokens = 30;
    h.app->saveData();
    // The first achievement is cleared on disk too, so that buying the upgrade can win it during
    // this run.
    h.app->ac.a[0] = false;
    h.app->saveAc();
    h.app->gotoScene("buystuff");
    h.wait(700);
    // The saves made so far must be finished before the hook is set, or they would use up the two
    // failures meant for the award.
    h.platform->writer().flush();
    Fault fault;
    fault.file = "acs.ac1", fault.op = plat::FileOp::Rename;
    // Fault supplies only the step and the file here; the lambda keeps its own count. Renames 1
    // and 2 of the achievement file fail, and from the third on they succeed.
    h.platform->files().setFaultHook(
        [&fault, n = 0](plat::FileOp op, const std::string& name) mutable {
          return !(op == fault.op && name == fault.file && ++n <= 2);
        });
    auto buy = named(*h.platform, "buy time1tier", "buystuff");
    ASSERT_TRUE(buy);
    // The script taps by coordinates, so the middle of the button's bounds is worked out: edges at
    // 100 and 140 give 120.
    const plat::Bounds b = buy->contentBounds();
    h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
             std::to_string((b.yMin + b.yMax) / 2) + "\nwait 1500\n");
    ASSERT_EQ(h.scene(), "achievementget");
    auto reward = named(*h.platform, "reward", "achievementget");
    ASSERT_TRUE(reward);
    const plat::Bounds r = reward->contentBounds();
    h.script("tap " + std::to_string((r.xMin + r.xMax) / 2) + " " +
             std::to_string((r.yMin + r.yMax) / 2) + "\nwait 500\nstate\n");
    shown = lastState(h)["files"];
    // The run must show the achievement as won even though its first writes failed; the disk is
    // compared with this once the run has ended.
    EXPECT_TRUE(shown["acs.ac1"]["a1"]);
  }
  EXPECT_EQ(onDisk(docs, "acs.ac1"), shown["acs.ac1"]);
  EXPECT_EQ(onDisk(docs, "chkftl2.hl1"), shown["chkftl2.hl1"]);
  Harness again({.documents = &docs});
  again.launch();
  EXPECT_TRUE(again.app->stateJson()["files"]["acs.ac1"]["a1"]) << "First Upgrade stays won";
  const auto console = again.console();
  // The launch check must accept the achievement record, so the retried write has to agree with
  // whatever that check reads.
  EXPECT_NE(std::find(console.begin(), console.end(), "GOOD CITIZEN.  ~ac"), console.end());
}

}  // namespace
}  // namespace vexil::testing
