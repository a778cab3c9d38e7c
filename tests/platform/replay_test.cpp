/*
 * Checks recorded runs from both ends: the name a replay gets, what a writer gathers, and what the
 * reader takes back or refuses. A writer is driven by open, then command with steps that do not go
 * back, then finish, which puts the file on disk; close and text yield a replay's text without a
 * file. readReplayText turns such a text into a Replay, and replayInputs makes of that a flat list
 * of inputs that ends with the end state. kHeader, kHead and kTail are shared between the cases.
 */
#include "platform/replay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

// The limit of 10 counts the replay about to be written. Twelve old ones, days 10 to 21, are cut
// to nine, days 13 to 21; the notes are no replay, so they neither count nor go.
TEST(ReplayFiles, ANewOneKeepsTheNewestAndNamesItToSortLast) {
  TempDir dir;
  const auto folder = dir.path() / "replays";
  std::filesystem::create_directories(folder);
  for (int day = 10; day < 22; ++day)
    std::ofstream(folder / ("2026-12-" + std::to_string(day) + "T10-00-00Z.vexil-replay"));
  std::ofstream(folder / "notes.txt");
  // 2026-12-25 14:03:22 UTC
  const auto file = plat::newReplayFile(folder, 1798207402, 10);
  // The name runs from year to second in fixed widths, so sorting by name sorts by time. The call
  // gives back a path and creates no file, which is why the new name is missing from the listing
  // below.
  EXPECT_EQ(file.filename(), "2026-12-25T14-03-22Z.vexil-replay");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 10u) << "nine old replays and the notes";
  EXPECT_EQ(left.front(), "2026-12-13T10-00-00Z.vexil-replay");
  EXPECT_EQ(left.back(), "notes.txt");
  // A second run in the same second keeps the first.
  std::ofstream(file).put('x');
  EXPECT_EQ(plat::newReplayFile(folder, 1798207402, 10).filename(),
            "2026-12-25T14-03-22Z-2.vexil-replay");
}

const plat::ReplayHeader kHeader{.version = "9.9",
                                 .seed = 3,
                                 .date = 1781524800,
                                 .device = {"ios", "iPhone", 640, 1136, "en_US", "en"}};

// The start of a replay, for the reader's cases.
const std::string kHead =
    "# vexil replay 1\n# version 9.9\n# seed 3\n# date 1781524800\n# device "
    "{\"platform\":\"ios\",\"model\":\"iPhone\",\"screenW\":640,\"screenH\":1136,"
    "\"locale\":\"en_US\",\"language\":\"en\"}\n";
// Closes a text begun by kHead: the state line at step 60 is the last input, the "# state" line
// carries the end state it stands for, and "# end" shows that the file is whole. Cases that test
// the ending itself leave this out and spell out their own.
const std::string kTail = "at 60\nstate\n# state {}\n# end\n";

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A replay is what a player attaches to a report: the game's saves, never the lock, a copy
// kept aside, a note of theirs or what a link points at outside the folder.
TEST(ReplayFiles, AHeaderHoldsTheNamedSavesOnlyAndFollowsNoLink) {
  TempDir dir, outside;
  dir.write("chkftl2.hl1", "{\"obtokens\":5}");
  dir.write("acs.ac1", "{}");
  dir.write("vexil.lock", "1234");
  dir.write("chkftl2.hl1.bad", "torn");
  dir.write("notes.txt", "mine");
  dir.write("en.txt", std::string(4000, 'e'));
  outside.write("secret", "not the game's");
  std::filesystem::create_symlink(outside.path() / "secret", dir.path() / "best.score");
  // The names say what may be taken, not what must exist: sfxset.hl1 is absent and is passed over
  // without an error. best.score is on the list too, yet it is left out because it is a link.
  const auto files = plat::folderFiles(
      dir.path(), {"chkftl2.hl1", "acs.ac1", "best.score", "sfxset.hl1", "../outside"});
  using File = std::pair<std::string, std::string>;
  // The result is in name order, not in the order asked for: acs.ac1 comes first although
  // chkftl2.hl1 was named before it.
  EXPECT_EQ(files, (std::vector<File>{{"acs.ac1", "{}"}, {"chkftl2.hl1", "{\"obtokens\":5}"}}));
}

// Nothing reaches the disk while the run goes on; at its end the file is written whole, with
// the end state, and reads back as the run was.
TEST(ReplayWriter, KeepsTheRunInMemoryAndWritesItWholeAtTheEnd) {
  TempDir dir;
  const auto file = dir.path() / "run.vexil-replay";
  plat::ReplayWriter w;
  std::string error, message;
  ASSERT_TRUE(w.open(file, kHeader, error)) << error;
  w.command(10, "touch began 1 2");
  w.command(10, "touch ended 1 2");
  w.command(25, "key back down");
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(w.finish(40, {{"scene", "menu"}}, message)) << message;
  plat::Replay r;
  ASSERT_TRUE(plat::readReplayText(slurp(file), "9.9", r, error)) << error;
  EXPECT_EQ(r.endState, (nlohmann::json{{"scene", "menu"}}));
  EXPECT_FALSE(r.cutAt);
  std::vector<std::string> seen;
  for (const plat::ReplayInput& in : plat::replayInputs(r))
    seen.push_back(std::to_string(in.step) + " " + in.verb + " " + in.word);
  // The end state comes back as one more input, at the step 40 given to finish. Its word is empty,
  // hence the blank at the end of "40 state ".
  EXPECT_EQ(seen, (std::vector<std::string>{"10 touch began", "10 touch ended", "25 key back",
                                            "40 state "}));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path(), file) << "a temporary is left";
}

// A long run stops recording at the limit, and the file says where and why; the reader takes
// it, to be played up to there.
TEST(ReplayWriter, ARunPastTheLimitIsCutAndSaysWhere) {
  TempDir dir;
  const auto file = dir.path() / "run.vexil-replay";
  plat::ReplayWriter w;
  w.limit = 2000;
  std::string error, message;
  ASSERT_TRUE(w.open(file, kHeader, error)) << error;
  // The 999 commands of 19 characters make 18981 bytes before any step lines, far over the limit
  // of 2000, so the cut is certain to fall inside the loop.
  for (int step = 1; step < 1000; ++step) w.command(step, "touch moved 100 200");
  EXPECT_TRUE(w.cut());
  ASSERT_TRUE(w.finish(1000, {{"scene", "maingame"}}, message)) << message;
  const std::string text = slurp(file);
  // The limit covers the closing lines too: the cut note and "# end" have to fit, so recording
  // must stop before the 2000 bytes are used up.
  EXPECT_LE(text.size(), 2000u);
  EXPECT_NE(text.find("\n# cut "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 6), "# end\n");
  plat::Replay r;
  ASSERT_TRUE(plat::readReplayText(text, "9.9", r, error)) << error;
  ASSERT_TRUE(r.cutAt);
  EXPECT_GT(*r.cutAt, 1);
  EXPECT_LT(*r.cutAt, 1000);
  EXPECT_NE(r.cutWhy.find("limit"), std::string::npos) << r.cutWhy;
  // The state given to finish belongs to step 1000, which playing the cut file does not reach, so
  // it is not kept. replayInputs still ends its list with a state entry, now at the step of the
  // cut.
  EXPECT_TRUE(r.endState.is_null());
  const auto inputs = plat::replayInputs(r);
  ASSERT_FALSE(inputs.empty());
  EXPECT_EQ(inputs.back().verb, "state");
  EXPECT_EQ(inputs.back().step, *r.cutAt);
}

// Short of the floor of free space the replay gives way: the saves need the room. An older
// file of the name stays as it was.
TEST(ReplayWriter, UnderTheFloorOfFreeSpaceTheReplayIsDroppedAndSaysSo) {
  TempDir dir;
  dir.write("run.vexil-replay", "older");
  plat::ReplayWriter w;
  // Half of the largest value is more than any disk has free, so the floor is missed on every
  // machine. open succeeds all the same: the shortage shows at finish, which returns false and
  // gives the reason in message.
  w.floor = std::numeric_limits<std::uintmax_t>::max() / 2;
  std::string error, message;
  ASSERT_TRUE(w.open(dir.path() / "run.vexil-replay", kHeader, error)) << error;
  w.command(5, "suspend");
  EXPECT_FALSE(w.finish(9, nlohmann::json::object(), message));
  EXPECT_NE(message.find("the saves come first"), std::string::npos) << message;
  EXPECT_EQ(dir.read("run.vexil-replay"), "older");
}

// A bad place has to show at open, since the run is held in memory and a failure at finish would
// come only after all of it was played. The three places are a directory, a path below a plain
// file, and a device.
TEST(ReplayWriter, APlaceThatIsNoFileIsRefusedAtTheStart) {
  TempDir dir;
  dir.write("afile", "x");
  std::filesystem::create_directories(dir.path() / "adir");
  for (const std::filesystem::path& place :
       {dir.path() / "adir", dir.path() / "afile" / "run", std::filesystem::path("/dev/full")}) {
    plat::ReplayWriter w;
    std::string error;
    EXPECT_FALSE(w.open(place, kHeader, error)) << place;
    EXPECT_FALSE(error.empty()) << place;
  }
}

// Every header value is held to what the command line takes; the input to what a run records,
// in the order it came.
TEST(ReplayReader, RefusesWhatTheCommandLineAndTheRunnerRefuse) {
  const std::string device =
      "\"platform\":\"ios\",\"model\":\"iPhone\",\"locale\":\"en_US\",\"language\":\"en\"";
  auto head = [&](const std::string& seed, const std::string& date, const std::string& screen) {
    return "# vexil replay 1\n# version 9.9\n# seed " + seed + "\n# date " + date + "\n# device {" +
           device + "," + screen + "}\n";
  };
  const std::string screen = "\"screenW\":640,\"screenH\":1136";
  struct Case {
    const char* what;
    std::string text;
    // A part of the expected error; it shows that the text was refused for its own fault and not
    // for some other.
    const char* says;
  };
  // Some numbers sit just past a range: 18446744073709551616 is 2^64, one more than an unsigned
  // 64-bit number holds, and 253402300800 is the first second of the year 10000. The height
  // 4294968432 is 2^32 + 1136, which would pass for 1136 if cut to 32 bits. The seed " -5" matters
  // because strtoull skips blanks, takes a minus and wraps around.
  const Case cases[] = {
      {"a seed with a blank and a minus", head(" -5", "0", screen) + kTail, "seed needs"},
      {"a seed past 2^64", head("18446744073709551616", "0", screen) + kTail, "seed needs"},
      {"a date past the year 9999", head("1", "253402300800", screen) + kTail, "date needs"},
      {"the largest date of all", head("1", "9223372036854775807", screen) + kTail, "date needs"},
      {"a date before 1970", head("1", "-1", screen) + kTail, "date needs"},
      {"a screen of 1e300", head("1", "0", "\"screenW\":1e300,\"screenH\":1136") + kTail,
       "a device needs"},
      {"a screen of half a pixel", head("1", "0", "\"screenW\":640.5,\"screenH\":1136") + kTail,
       "a device needs"},
      {"a screen past 100000", head("1", "0", "\"screenW\":640,\"screenH\":4294968432") + kTail,
       "a device needs"},
      {"no screen", head("1", "0", "\"screenW\":640") + kTail, "a device needs"},
      {"at going backwards", kHead + "at 60\nat 30\nstate\n# state {}\n# end\n", "already"},
      {"date -1", kHead + "at 60\ndate -1\nstate\n# state {}\n# end\n", "date needs"},
      {"a key that is none", kHead + "at 60\nkey home down\nstate\n# state {}\n# end\n",
       "unexpected \"home\""},
      {"an alert's button 0", kHead + "alert 0\n" + kTail, "alert needs a button"},
      {"a wait", kHead + "wait 100\n" + kTail, "\"wait\" is not input a replay records"},
      {"a screenshot", kHead + "screenshot /tmp/x.png\n" + kTail, "is not input"},
      {"a press", kHead + "press Start Game\n" + kTail, "is not input"},
      {"input after the end state", kHead + "at 60\nstate\ntouch began 1 1\n# state {}\n# end\n",
       "after the replay's end state"},
      {"an end state of no state line", kHead + "# state {}\n# end\n", "no state line"},
      {"input past its cut", kHead + "at 90\ntouch began 1 1\n# cut 60 full\n# end\n",
       "after the step the replay was cut at"},
      {"torn", kHead + "at 60\ntouch began 1", "cut short"},
      {"an end state that is no object", kHead + "at 60\nstate\n# state 5\n# end\n",
       "not a JSON object"},
      {"a start in no scene", kHead + "# start {\"option\":0}\n" + kTail, "a start needs"},
      {"a start in a path", kHead + "# start {\"scene\":\"../menu\"}\n" + kTail, "a start needs"},
      {"a start on a tab past 9",
       kHead + "# start {\"scene\":\"buystuff\",\"option\":10}\n" + kTail, "a start needs"},
      {"a start that is no object", kHead + "# start menu\n" + kTail, "a start needs"},
      {"a start's music that is no yes or no",
       kHead + "# start {\"scene\":\"menu\",\"music\":1}\n" + kTail, "a start needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Replay r;
    std::string error;
    EXPECT_FALSE(plat::readReplayText(c.text, "9.9", r, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// Replays written before keep playing: every file of the folder in the header, and "at"
// lines of their own.
TEST(ReplayReader, ReadsAWholeReplayOfTheEarlierFormat) {
  // The three "at" lines set the step of what follows and are no input themselves, so the ten
  // command lines make seven inputs. The line with the play hint is passed over.
  const std::string text = kHead +
                           "# ads slow\n# file chkftl2.hl1 7b7d\n# file en.txt 6869\n"
                           "# file vexil.lock 3132\n# Play it with: vexil --replay FILE\n"
                           "date 1781524801\nat 12\ntouch began 160 284.5\ntouch ended 160 "
                           "284.5 2\nat 30\nfocus lost\nkey pause down\nalert 2\nat 31\nstate\n"
                           "# state {\"scene\":\"menu\"}\n# end\n";
  plat::Replay r;
  std::string error;
  ASSERT_TRUE(plat::readReplayText(text, "9.9", r, error)) << error;
  EXPECT_EQ(r.header.ads, "slow");
  EXPECT_EQ(r.header.files.size(), 3u);
  EXPECT_EQ(r.header.device.screenH, 1136);
  EXPECT_EQ(r.endState["scene"], "menu");
  const auto inputs = plat::replayInputs(r);
  ASSERT_EQ(inputs.size(), 7u);
  // The last number of a touch line is its id: "touch ended 160 284.5 2" gives y 284.5 and id 2.
  // Index 0 is the date line, which comes before the first "at".
  EXPECT_EQ(inputs[2].id, 2);
  EXPECT_EQ(inputs[2].y, 284.5);
  EXPECT_EQ(inputs[5].number, 2);
  EXPECT_EQ(inputs[6].step, 31);
  // It starts at the game's launch.
  EXPECT_FALSE(r.header.start);
}

// A run that goes on from the one before it names the scene it starts in, and the store's tab.
TEST(ReplayReader, ARunsStartIsWrittenAndReadBack) {
  // The empty optional matters as much as the others: a run with no start must write no "# start"
  // line and read back as empty, not as a start in some default scene.
  for (const auto& start : {std::optional<plat::ReplayHeader::Start>(),
                            std::optional<plat::ReplayHeader::Start>({"maingame", 0}),
                            std::optional<plat::ReplayHeader::Start>({"buystuff", 1}),
                            std::optional<plat::ReplayHeader::Start>({"menu", 0, true})}) {
    plat::ReplayHeader h = kHeader;
    h.start = start;
    plat::ReplayWriter w;
    std::string error;
    ASSERT_TRUE(w.open("unused.vexil-replay", h, error)) << error;
    // close ends the recording in memory and text gives the result, so nothing is written to the
    // path handed to open.
    w.close(60, nlohmann::json::object());
    plat::Replay r;
    ASSERT_TRUE(plat::readReplayText(w.text(), "9.9", r, error)) << error;
    EXPECT_EQ(r.header.start, start) << w.text();
    EXPECT_EQ(w.text().find("# start") != std::string::npos, start.has_value()) << w.text();
  }
}

// A run played online ends with Vexil Online's views where its replay, played with no server,
// shows the local ones: the comparison sets those aside, and nothing else.
TEST(ReplayEnd, SetsAsideOnlyWhatTheOnlineViewsShow) {
  using nlohmann::json;
  const json settings = {{"scene", "info"},
                         {"screen", {{"tab", "settings"}, {"theme", "dark"}}},
                         {"objects", {{{"kind", "text"}, {"text", "Dark"}}}},
                         {"overlay", nullptr}};
  json online = settings;
  online["screen"]["online"] = {{"enabled", true}, {"name", ""}};
  for (const char* name : {"online", "name", "name field", "name check"})
    online["objects"].push_back({{"kind", "button"}, {"name", name}});
  json sheet = settings;
  sheet["overlay"] = {{"view", "leaderboards"}, {"lines", {{{"text", "Leaderboard"}}}}};
  json world = sheet;
  world["overlay"]["lines"] = {{{"text", "Leaderboard"}}, {{"text", "Checking…"}}};
  world["overlay"]["rows"] = json::array({{{"rank", 1}}});
  // The three that must differ are copies of online or world, not of settings: what is set aside
  // is present together with one real change, so a comparison that sets aside too much is noticed.
  json otherTheme = online;
  otherTheme["screen"]["theme"] = "light";
  json otherView = world;
  otherView["overlay"]["view"] = "rate";
  json otherObject = online;
  otherObject["objects"][0]["text"] = "Light";
  const struct {
    const char* what;
    const json &played, &recorded;
    bool same;
  } cases[] = {
      {"the same line", settings, settings, true},
      {"settings with the online row", settings, online, true},
      {"a world sheet over a local one", sheet, world, true},
      {"another theme beside the online row", settings, otherTheme, false},
      {"another object beside the online row", settings, otherObject, false},
      {"another view", sheet, otherView, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::sameEnd(c.played, c.recorded), c.same);
  }
}

}  // namespace
}  // namespace vexil::testing
