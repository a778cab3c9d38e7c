// The desktop's online game service: its record on disk, its failing mode, and its views
// opened over the app.
#include "platform/gameservice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/media/draw.h"
#include "platform/media/fonts.h"
#include "platform/media/offscreen.h"
#include "tests/support/harness.h"
#include "tests/support/services.h"

namespace vexil::testing {
namespace {

using nlohmann::json;
using plat::LocalGameService;

constexpr std::int64_t kDay1 = 1700000000;  // 2023-11-14 in UTC
// The times are in seconds, so each step of 86400 moves the shown date on by one day: 2023-11-15,
// then 2023-11-16.
constexpr std::int64_t kDay2 = kDay1 + 86400;
constexpr std::int64_t kDay3 = kDay2 + 86400;

// A service over a documents folder with a clock the test sets, and nothing of the app.
struct Rig : ServiceRig {
  explicit Rig(const TempDir& dir) : ServiceRig(dir.path()) { now = kDay1; }

  // Each call makes a new service over the same folder, with the record as it is on disk at that
  // moment.
  std::unique_ptr<LocalGameService> make(plat::LocalGameServiceOptions o = {}) {
    return std::make_unique<LocalGameService>(context(), std::move(o));
  }
  // The listener holds this rig, so the rig must still be there when a delayed answer arrives.
  plat::GameService::Listener listener() {
    return [this](const json& a) { answers.push_back(a); };
  }

  std::vector<json> answers;
};

// Returns the scores straight after the request, without settling: the record changes inside the
// call, and only the answer comes later.
json score(LocalGameService& s, const std::string& board, Rig& rig, double value) {
  s.request("setHighScore", {{"leaderboard", board}, {"score", value}}, rig.listener());
  return s.scores();
}

// Passes no listener, which the service must accept; callers look at the record instead of an
// answer.
void unlock(LocalGameService& s, const std::string& id) {
  s.request("unlockAchievement",
            {{"identifier", id}, {"percentComplete", 100}, {"showsCompletionBanner", true}},
            nullptr);
}

TEST(LocalGameService, KeepsTheBestScoreAndFirstUnlocksAcrossARestart) {
  TempDir dir;
  Rig rig(dir);
  auto s = rig.make();
  EXPECT_TRUE(s->scores().empty());
  EXPECT_TRUE(s->unlocked().empty());
  EXPECT_FALSE(dir.read("gameservice.json")) << "nothing kept, nothing written";

  score(*s, "global", rig, 500);
  EXPECT_TRUE(rig.answers.empty()) << "an answer never arrives inside the call";
  // Lets the delayed answers arrive; before this call the list is still empty.
  rig.settle();
  ASSERT_EQ(rig.answers.size(), 1u);
  EXPECT_EQ(rig.answers[0], (json{{"type", "setHighScore"}, {"isError", false}}));

  // Each submission against what is kept after it.
  struct Step {
    std::int64_t at;
    double value;
    json kept;
  };
  const std::vector<Step> steps = {
      {kDay2, 300, {{"score", 500}, {"date", kDay1}}},  // lower: the old best stays
      {kDay2, 500, {{"score", 500}, {"date", kDay1}}},  // equal: the first date stays
      {kDay3, 800, {{"score", 800}, {"date", kDay3}}},  // higher: replaces it, dated now
  };
  for (const Step& st : steps) {
    rig.now = st.at;
    // Compares the whole entry, so a date changed without a better score would fail as well. After
    // 300 and 500 it is still 500 from the first day, and 800 brings the third day.
    EXPECT_EQ(score(*s, "global", rig, st.value)["global"], st.kept) << "after " << st.value;
  }
  score(*s, "weekly", rig, 10);

  // The clock goes back to the first day so that the repeated unlock below, a day later, has a
  // different date it could wrongly take on.
  rig.now = kDay1;
  unlock(*s, "first.run");
  rig.now = kDay2;
  unlock(*s, "first.run");
  unlock(*s, "ten.rounds");
  const json unlocked = json::array({{{"identifier", "first.run"}, {"date", kDay1}},
                                     {{"identifier", "ten.rounds"}, {"date", kDay2}}});
  EXPECT_EQ(s->unlocked(), unlocked) << "a repeated unlock keeps its first date, once";
  EXPECT_EQ(dir.read("gameservice.json"), s->encode()) << "every change is on disk whole";

  // A second rig on the same folder stands for the restart: it shares only the file with the
  // first, and its empty console shows that the record was read without complaint.
  Rig again(dir);
  auto back = again.make();
  EXPECT_EQ(back->scores(), s->scores());
  EXPECT_EQ(back->unlocked(), unlocked);
  EXPECT_TRUE(again.console.empty());
}

TEST(LocalGameService, AnUnreadableRecordStartsEmptyAndIsKeptAsBad) {
  // In turn: JSON cut off in the middle, a list at the top level, a score that is text, a score
  // without a date, an identifier that is a number, and achievements that are not a list. One bad
  // entry is enough to reject the whole record.
  const std::vector<std::string> bad = {
      "{\"scores\": {",
      "[1, 2]",
      R"({"scores": {"global": {"score": "lots", "date": 1}}})",
      R"({"scores": {"global": {"score": 5}}})",
      R"({"achievements": [{"identifier": 7, "date": 1}]})",
      R"({"achievements": {"first.run": 1}})",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    TempDir dir;
    dir.write("gameservice.json", text);
    // The plain .bad name is taken, so the new copy has to go to .bad.1 and leave this one alone.
    dir.write("gameservice.json.bad", "an earlier copy");
    Rig rig(dir);
    auto s = rig.make();
    EXPECT_TRUE(s->scores().empty());
    EXPECT_TRUE(s->unlocked().empty());
    ASSERT_EQ(rig.console.size(), 1u);
    EXPECT_EQ(rig.console[0],
              "gameservice.json cannot be read; it is kept aside before anything is saved over it")
        << "no copy is named before there is one";
    EXPECT_EQ(dir.read("gameservice.json"), text) << "left as it is until something is kept";

    // The first thing worth keeping sets off two steps in a fixed order: the unreadable text is
    // copied aside, and only then is the new record written in its place.
    score(*s, "global", rig, 42);
    EXPECT_EQ(dir.read("gameservice.json.bad.1"), text);
    EXPECT_EQ(rig.console.back(), "gameservice.json is kept as gameservice.json.bad.1")
        << "the copy is named as it is made";
    EXPECT_EQ(dir.read("gameservice.json.bad"), "an earlier copy");
    EXPECT_EQ(dir.read("gameservice.json"), s->encode());
    // By now the file on disk is the service's own, so a second save must not make another copy or
    // print another line.
    score(*s, "global", rig, 43);
    EXPECT_EQ(rig.console.size(), 2u) << "kept once";
  }
}

TEST(LocalGameService, AFailedWriteNeverLosesThePlayersOnlyCopy) {
  TempDir dir;
  dir.write("gameservice.json", "garbage");
  Rig rig(dir);
  rig.files.setFaultHook([](plat::FileOp op, const std::string& name) {
    // Fails only the copy aside. The write of gameservice.json itself would succeed, so the old
    // text survives only if the service gives up the save by itself.
    return !(op == plat::FileOp::Write && name == "gameservice.json.bad");
  });
  auto s = rig.make();
  score(*s, "global", rig, 42);
  EXPECT_EQ(dir.read("gameservice.json"), "garbage") << "no copy aside, no replacement";
  EXPECT_EQ(s->scores()["global"]["score"], 42) << "the run still has it";
  EXPECT_EQ(rig.console.back(), "gameservice.json cannot be kept aside");
}

// What cannot even be read is moved aside at once, beside any earlier copy, and the service
// starts empty over a free name.
TEST(LocalGameService, ARecordThatCannotBeReadIsMovedAsideBeforeAnySave) {
  namespace fs = std::filesystem;
  // kind is the type expected at .bad.1 afterwards. It proves that the thing itself was moved, not
  // replaced by a copy of its contents.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> put;
    fs::file_type kind;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, fs::file_type::directory},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
       fs::file_type::fifo},
      {"a symlink loop", [](const fs::path& at) { fs::create_symlink("gameservice.json", at); },
       fs::file_type::symlink},
      {"a symlink to a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       fs::file_type::symlink},
      {"over the size limit",
       [](const fs::path& at) {
         std::ofstream(at) << "{}";
         // Stretches the file to 52,428,800 bytes without writing them one by one, so the size
         // case stays quick.
         fs::resize_file(at, 50 << 20);
       },
       fs::file_type::regular},
      {"nested too deeply",
       [](const fs::path& at) {
         // Well-formed JSON of 400,006 bytes, so it is the 200,000 levels of nesting that count
         // here, not a syntax error.
         std::ofstream(at) << "{\"x\":" << std::string(200000, '[') << std::string(200000, ']')
                           << "}";
       },
       fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("gameservice.json.bad", "an earlier copy");
    c.put(dir.path() / "gameservice.json");
    Rig rig(dir);
    auto s = rig.make();
    EXPECT_TRUE(s->scores().empty());
    // The one line is already there before any score is set: these are moved when the service
    // starts, unlike readable text that makes no sense, which stays until the first save.
    ASSERT_EQ(rig.console.size(), 1u);
    // Only the start of the message is looked for, because all the cases share this one check.
    EXPECT_NE(rig.console[0].find("gameservice.json cannot be read"), std::string::npos)
        << rig.console[0];
    score(*s, "global", rig, 42);
    EXPECT_EQ(dir.read("gameservice.json"), s->encode());
    EXPECT_EQ(dir.read("gameservice.json.bad"), "an earlier copy");
    // symlink_status looks at the link and does not follow it. Plain status would report the
    // device for /dev/zero and could not resolve the loop.
    EXPECT_EQ(fs::symlink_status(dir.path() / "gameservice.json.bad.1").type(), c.kind);
  }
}

TEST(LocalGameService, ARecordThatCannotBeMovedIsNeverSavedOver) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directory(dir.path() / "gameservice.json");
  Rig rig(dir);
  // The move aside starts from the record's own name, so failing renames of that name blocks the
  // move while other files still work.
  rig.files.setFaultHook([](plat::FileOp op, const std::string& name) {
    return !(op == plat::FileOp::Rename && name == "gameservice.json");
  });
  auto s = rig.make();
  ASSERT_EQ(rig.console.size(), 1u);
  EXPECT_EQ(rig.console[0],
            "gameservice.json cannot be read or moved aside; nothing is saved over it");
  score(*s, "global", rig, 42);
  // The save is refused and counted as a failure of the writer, so the caller learns of it, while
  // the score stays in memory.
  EXPECT_EQ(rig.writer.failures(), 1) << "the save is told as failing";
  EXPECT_TRUE(fs::is_directory(dir.path() / "gameservice.json"));
  EXPECT_EQ(s->scores()["global"]["score"], 42) << "the run still has it";
}

TEST(LocalGameService, FieldsItDoesNotKnowSurviveASave) {
  TempDir dir;
  // friends, rank and shown are fields the service does not use itself, one at each level: the
  // record, a score and an achievement.
  dir.write("gameservice.json",
            R"({"friends":["ann"],"scores":{"global":{"score":9,"date":1,"rank":3}},)"
            R"("achievements":[{"identifier":"a","date":1,"shown":true}]})");
  Rig rig(dir);
  auto s = rig.make();
  // An unlock alone rewrites the whole file, so it puts the fields of the untouched score at risk
  // too.
  unlock(*s, "b");
  // value() throws if the file is missing, which ends the test here instead of parsing nothing.
  const json saved = json::parse(dir.read("gameservice.json").value());
  EXPECT_EQ(saved["friends"], json::array({"ann"}));
  EXPECT_EQ(saved["scores"]["global"]["rank"], 3);
  EXPECT_EQ(saved["achievements"][0]["shown"], true);
  EXPECT_EQ(saved["achievements"][1]["identifier"], "b");
  EXPECT_TRUE(rig.console.empty());
  // A new best replaces the entry's score and date, and nothing else of it.
  rig.now = kDay2;
  score(*s, "global", rig, 50);
  const json best = json::parse(dir.read("gameservice.json").value())["scores"]["global"];
  // The whole entry is compared: the score goes from 9 to 50 and the date from 1 to the second
  // day, while rank stays at 3.
  EXPECT_EQ(best, json({{"score", 50}, {"date", kDay2}, {"rank", 3}}));
}

// A date a damaged or edited record holds shows as a day of the calendar, never past it.
TEST(CalendarDay, DatesBeyondTheCalendarShowItsFirstOrLastDay) {
  struct Case {
    std::int64_t at;
    int year, month, day;
  };
  // 253402300799 is the last second of the year 9999 in UTC. Later times stay on that day, and the
  // lowest possible value becomes the first day of year 1.
  const Case cases[] = {
      {0, 1970, 1, 1},
      {kDay1, 2023, 11, 14},
      {253402300799, 9999, 12, 31},
      {std::numeric_limits<std::int64_t>::max(), 9999, 12, 31},
      {67767976233316800, 9999, 12, 31},  // tm_year + 1900 would overflow an int
      {std::numeric_limits<std::int64_t>::min(), 1, 1, 1},
  };
  for (const Case& c : cases) {
    const plat::CalendarDay d = plat::calendarDay(c.at, false);
    EXPECT_EQ(d.year, c.year) << c.at;
    EXPECT_EQ(d.month, c.month) << c.at;
    EXPECT_EQ(d.day, c.day) << c.at;
    // The local day depends on the time zone of the machine, so only the range of the year can be
    // checked.
    const plat::CalendarDay local = plat::calendarDay(c.at, true);
    EXPECT_TRUE(local.year >= 1 && local.year <= 9999) << c.at;
  }
}

TEST(LocalGameService, RequestsItCannotTakeAnswerWithAnError) {
  // The cases lack a field, have one of the wrong type, or pass a list where an object belongs. A
  // number written as text, "5", is not converted.
  const std::vector<std::pair<std::string, json>> cases = {
      {"setHighScore", {{"score", 5}}},
      {"setHighScore", {{"leaderboard", ""}, {"score", 5}}},
      {"setHighScore", {{"leaderboard", "global"}, {"score", "5"}}},
      {"unlockAchievement", {{"percentComplete", 100}}},
      {"unlockAchievement", json::array()},
  };
  TempDir dir;
  Rig rig(dir);
  auto s = rig.make();
  for (const auto& [call, args] : cases) s->request(call, args, rig.listener());
  rig.settle();
  // Checked first because the loop below uses the same index for the answers and the cases.
  ASSERT_EQ(rig.answers.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(rig.answers[i]["isError"], true) << cases[i].first << " " << cases[i].second;
  EXPECT_TRUE(s->scores().empty());
  EXPECT_TRUE(s->unlocked().empty());
  EXPECT_FALSE(dir.read("gameservice.json"));
}

TEST(LocalGameService, FailingEveryRequestErrsKeepsNothingAndShowsNothing) {
  TempDir dir;
  const std::string before = R"({"scores":{"global":{"score":9,"date":1}}})";
  dir.write("gameservice.json", before);
  Rig rig(dir);
  // The record on disk holds a score of 9, yet the failing service shows none, so what is kept is
  // hidden as well as left unchanged.
  auto s = rig.make({.failing = true});
  s->init("gamecenter", rig.listener());
  s->request("login", {{"userInitiated", true}}, rig.listener());
  s->request("loadLocalPlayer", json::object(), rig.listener());
  score(*s, "global", rig, 100);
  s->request("unlockAchievement", {{"identifier", "first.run"}, {"percentComplete", 100}},
             rig.listener());
  s->show("leaderboards", json::object());
  rig.settle();

  // Five answers for six calls: show() takes no listener, so it appears only in the reports
  // counted below.
  ASSERT_EQ(rig.answers.size(), 5u);
  for (const json& a : rig.answers) {
    EXPECT_EQ(a["isError"], true) << a;
    // An answer may leave data out or set it to false; anything else would look like a result
    // beside the error.
    EXPECT_FALSE(a.contains("data") && a["data"] != false) << a;
  }
  EXPECT_TRUE(s->scores().empty());
  EXPECT_TRUE(s->unlocked().empty());
  EXPECT_EQ(dir.read("gameservice.json"), before);
  EXPECT_FALSE(rig.overlay.isOpen());
  EXPECT_EQ(rig.reports.size(), 6u) << "every call is still reported";
  EXPECT_EQ(
      rig.reports.back(),
      (json{{"call", "show"}, {"args", {{"view", "leaderboards"}, {"options", json::object()}}}}));
}

// Every box the panel draws stays on the content area, and every text on its panel, for
// each content area the game picks and a full list of long identifiers.
TEST(Overlay, ThePanelFitsEachContentArea) {
  plat::TtfFontLibrary fonts;
  const auto josefin = std::filesystem::path(VEXIL_ASSET_DIR) / "fonts" / "JosefinSans-Regular.ttf";
  // The font is optional. Without the file the panel is measured with whatever the library falls
  // back to, and the same limits must hold.
  if (std::filesystem::exists(josefin)) fonts.registerFamily("Josefin Sans", josefin.string());
  std::vector<plat::OverlayLine> lines = {{"Achievements", plat::OverlayLine::Style::Title}};
  // Thirty lines are more than a panel of 80 percent of the height can show, which forces the
  // summary line checked at the end.
  for (int i = 1; i <= 30; ++i)
    lines.push_back(
        {"com.tavrilon.vexil.achievement.number" + std::to_string(i) + "   2023-11-14"});
  lines.push_back({"Tap outside to close", plat::OverlayLine::Style::Hint});

  for (auto [w, h] :
       std::vector<std::pair<double, double>>{{320, 480}, {320, 568}, {384, 512}, {360, 480}}) {
    SCOPED_TRACE(std::to_string(int(w)) + "x" + std::to_string(int(h)));
    // Stage, input and overlay are made anew for each size, so no layout carries over.
    plat::Stage stage(w, h);
    stage.setFonts(&fonts);
    plat::InputRouter input(stage);
    plat::Overlay overlay(stage, input);
    overlay.open("achievements", lines);
    const auto shown = plat::collectVisible(*overlay.layer());
    ASSERT_GE(shown.size(), 3u);
    // The panel is taken by its place, second in the visible list, so an object added before it in
    // the layer would make the checks below measure the wrong one.
    const auto& panel = shown[1];
    // For a height of 480 the panel may be at most 385 high; the extra 1 leaves room for rounding.
    EXPECT_LE(panel.height, h * 0.8 + 1);
    EXPECT_LT(panel.width, w);
    for (const auto& o : shown) {
      // x and y are centres, so half the size gives the edges, and the 0.01 forgives
      // floating-point error.
      EXPECT_GE(o.x - o.width / 2, -0.01) << o.kind << " " << o.text;
      EXPECT_LE(o.y + o.height / 2, h + 0.01) << o.kind << " " << o.text;
      if (o.kind != "text") continue;
      EXPECT_GE(o.x - o.width / 2, panel.x - panel.width / 2) << o.text;
      EXPECT_LE(o.x + o.width / 2, panel.x + panel.width / 2) << o.text;
      EXPECT_GE(o.y - o.height / 2, panel.y - panel.height / 2) << o.text;
      EXPECT_LE(o.y + o.height / 2, panel.y + panel.height / 2) << o.text;
    }
    EXPECT_EQ(overlay.lines().front(), "Achievements");
    EXPECT_EQ(overlay.lines().back(), "Tap outside to close");
    const std::string& summed = overlay.lines()[overlay.lines().size() - 2];
    // rfind with position 0 can match only at the start, so this is a prefix test. The summary
    // stands just before the hint, which must not be dropped for lack of room.
    EXPECT_EQ(summed.rfind("+ ", 0), 0u) << "the lines that do not fit are counted: " << summed;
  }
}

// The whole app on the menu with the local service, its clock on a known day.
class GameServiceView : public ::testing::Test {
 protected:
  void SetUp() override {
    // The date has to be set before launch, so that whatever is kept from then on carries
    // 2023-11-14. The trace is cleared last, so later counts leave out the calls made while
    // starting.
    h.system->date = kDay1;
    h.launch();
    h.wait(1000);
    scene = h.scene();
    h.clearTrace();
  }
  plat::GameService& gs() { return h.platform->gameService(); }
  // Asks through the script, as an outside driver would, and takes the newest state line. Its
  // overlay is null while nothing is open.
  json overlayInStateLine() {
    h.script("state\n");
    return h.events("state").back()["overlay"];
  }
  // An object over the whole screen in the app's own view that counts what reaches it.
  plat::DisplayPtr probeTheApp() {
    auto view = h.platform->scenes().view(h.scene());
    const double W = h.platform->area().W, H = h.platform->area().H;
    auto probe = view->insert(
        plat::newRect({.width = W, .height = H, .x = W / 2, .y = H / 2, .color = {1, 0, 0, 1}}));
    // Returning true claims the touch, so nothing below the probe handles it and whatever gets
    // past the overlay is recorded here.
    probe->setTouchListener([this](const plat::TouchEvent& e) {
      touches.push_back(e.phase);
      return true;
    });
    probe->setTapListener([this](const plat::TapEvent&) { return ++taps, true; });
    return probe;
  }
  void tap(double x, double y) {
    h.script("tap " + std::to_string(x) + " " + std::to_string(y) + "\n");
  }

  Harness h;
  // The scene after the launch, kept so that a test can show that the overlay's keys and taps did
  // not move the app elsewhere.
  std::string scene;
  std::vector<plat::TouchPhase> touches;
  int taps = 0;
};

TEST_F(GameServiceView, EachViewShowsWhatIsKept) {
  struct Case {
    const char* name;
    std::function<void(plat::GameService&)> before;
    std::string view;
    std::vector<std::string> lines;
  };
  // All the cases use one service, so order matters: each empty view has to come before the case
  // that fills it.
  const std::vector<Case> cases = {
      {"no score", nullptr, "leaderboards", {"Leaderboard", "No score yet"}},
      {"best score",
       [](plat::GameService& s) {
         s.request("setHighScore", {{"leaderboard", "com.tavrilon.vexil.global"}, {"score", 1234}},
                   nullptr);
         // The lower score comes second, so the view shows 1234 only if the best is kept and not
         // the latest.
         s.request("setHighScore", {{"leaderboard", "com.tavrilon.vexil.global"}, {"score", 99}},
                   nullptr);
       },
       "leaderboards",
       {"Leaderboard", "1234", "2023-11-14"}},
      {"no achievement", nullptr, "achievements", {"Achievements", "No achievements yet"}},
      {"unlocked",
       [](plat::GameService& s) {
         s.request("unlockAchievement", {{"identifier", "com.tavrilon.vexil.ac1"}}, nullptr);
       },
       "achievements",
       {"Achievements", "com.tavrilon.vexil.ac1   2023-11-14"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before(gs());
    gs().show(c.view, json::object());
    ASSERT_TRUE(h.platform->overlayOpen());
    std::vector<std::string> lines = c.lines;
    lines.push_back("Tap outside to close");
    EXPECT_EQ(overlayInStateLine(), (json{{"view", c.view}, {"lines", lines}}));
    // Children are drawn in order, so the last one lies on top.
    EXPECT_EQ(h.platform->stage().children().back(), h.platform->overlay().layer())
        << "drawn over everything the app shows";
    // Closes the view, so that the next case opens its own from a clean state.
    h.back();
    EXPECT_TRUE(overlayInStateLine().is_null());
  }
  // The four shows, two scores and one unlock make seven.
  EXPECT_EQ(h.events("gameservice").size(), 7u) << "every call reported";
}

TEST_F(GameServiceView, TakesEveryTouchAndATapOutsideThePanelClosesIt) {
  probeTheApp();
  const auto& a = h.platform->area();
  gs().show("leaderboards", json::object());
  tap(a.W / 2, a.H / 2);
  EXPECT_TRUE(h.platform->overlayOpen()) << "a tap on the panel leaves it open";
  // The drag begins outside the panel, where a tap would close the view, so it shows that a press
  // there is not enough by itself.
  h.script("drag 10 10 10 200 300\n");
  EXPECT_TRUE(h.platform->overlayOpen()) << "a drag is no tap";
  tap(8, 8);
  EXPECT_FALSE(h.platform->overlayOpen());
  // Covers everything so far: the tap on the panel, the drag and the tap that closed the view. The
  // last one matters most, since its release comes as the view goes away.
  EXPECT_TRUE(touches.empty()) << touches.size() << " touches reached the app";
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(h.scene(), scene) << "the app is where it was";

  tap(8, 8);
  EXPECT_EQ(taps, 1) << "once closed, the app has its touches back";
}

TEST_F(GameServiceView, TheBackKeyClosesItAndNeverReachesTheApp) {
  std::vector<plat::KeyEvent> seen;
  h.platform->keys.add([&](const plat::KeyEvent& e) {
    seen.push_back(e);
    // Returns false so that the listener only watches and leaves the key to whoever else handles
    // it.
    return false;
  });
  gs().show("achievements", json::object());
  // The view may be gone by the time the key comes up, 100 ms later. The release has to be
  // withheld all the same, or the app would see a key come up that it never saw go down.
  h.script("key back down\nwait 100\nkey back up\n");
  EXPECT_FALSE(h.platform->overlayOpen());
  EXPECT_TRUE(seen.empty()) << seen.size() << " key events reached the app";
  EXPECT_FALSE(h.exited());
  EXPECT_EQ(h.scene(), scene);

  h.back();
  // One press is two events, down and up, and both must reach the app again.
  EXPECT_EQ(seen.size(), 2u) << "the next press is the app's";
}

TEST_F(GameServiceView, OpenedByAReleaseItStaysAndTakesAHeldTouch) {
  const auto probe = probeTheApp();
  // The app opens the view on a release, as a button does; far from the panel.
  auto view = h.platform->scenes().view(h.scene());
  auto opener = view->insert(plat::newRect({.width = 20, .height = 20, .x = 10, .y = 10}));
  opener->setTouchListener([this](const plat::TouchEvent& e) {
    // The view opens in the middle of a gesture: the tap made by this same release is still to
    // come, and at (10, 10) it lies where a tap would close the view.
    if (e.phase == plat::TouchPhase::Ended) gs().show("leaderboards", json::object());
    return true;
  });
  tap(10, 10);
  EXPECT_TRUE(h.platform->overlayOpen()) << "the tap that opened it does not close it";
  EXPECT_EQ(taps, 0) << "nor does it reach the app";

  h.back();
  // Drops what the first half left behind, so that the single touch counted next is the one now
  // held.
  touches.clear();
  h.script("touch began 100 300\n");
  ASSERT_EQ(touches.size(), 1u);
  // Ties the held touch to the probe, so that its later events go there wherever the finger is;
  // opening the view has to break that tie with a cancel.
  h.platform->input().setFocus(probe, 0);
  gs().show("leaderboards", json::object());
  h.script("wait 100\ntouch ended 100 300\n");
  // Only the last phase is looked at: an Ended after the Cancelled would be last in the list and
  // fail here.
  EXPECT_EQ(touches.back(), plat::TouchPhase::Cancelled)
      << "the app's held touch is cancelled, never released under the overlay";
  EXPECT_TRUE(h.platform->overlayOpen());
}

TEST_F(GameServiceView, TheAppRunsOnUnderneathAndCannotBuryIt) {
  int fired = 0;
  plat::TimerGroup timers(h.platform->timers(), h.platform->transitions());
  timers.after(500, [&] { ++fired; });
  gs().show("leaderboards", json::object());
  // A screen the app goes to on its own timer brings a new view onto the stage.
  h.app->gotoScene("achievements");
  // 1000 ms of frames is enough for the timer at 500 ms to fire once and for the new screen to
  // arrive while the view is open.
  h.wait(1000);
  ASSERT_EQ(h.scene(), "achievements");
  EXPECT_EQ(fired, 1) << "timers are not paused";
  // The new screen was added to the stage after the overlay, so the overlay has to be put back at
  // the end to stay on top.
  EXPECT_EQ(h.platform->stage().children().back(), h.platform->overlay().layer());
}

TEST_F(GameServiceView, TheScreenshotShowsIt) {
  TempDir dir;
  const std::string before = (dir.path() / "before.png").string();
  const std::string after = (dir.path() / "after.png").string();
  ASSERT_TRUE(h.host.screenshot(*h.platform, before));
  gs().show("leaderboards", json::object());
  ASSERT_TRUE(h.host.screenshot(*h.platform, after));
  const auto a = plat::readPng(before), b = plat::readPng(after);
  ASSERT_TRUE(a && b);
  // The sum of the three channels serves as a rough brightness, enough to tell dimmed from not
  // dimmed.
  auto bright = [](plat::Rgba p) { return p.r + p.g + p.b; };
  // A corner is dimmed; the panel's left margin, at mid height, is the panel's dark blue.
  const auto& area = h.platform->area();
  // Worked out from the second picture and used for both, which holds as long as the two
  // screenshots have the same size.
  const auto vp = plat::letterbox(area.W, area.H, b->w, b->h);
  auto at = [&](const plat::Picture& p, double x, double y) {
    return p.at(int(vp.offsetX + x * vp.scale), int(vp.offsetY + y * vp.scale));
  };
  // A corner with a sum of 300 must fall below 181. The extra 1 lets a black corner pass, where 0
  // could not be less than 0.
  EXPECT_LT(bright(at(*b, 2, 2)), bright(at(*a, 2, 2)) * 0.6 + 1);
  // A tenth of the width from the left, 32 units on a width of 320, lies inside the panel but
  // beside its text, so the plain panel colour is measured.
  const plat::Rgba panel = at(*b, area.W * 0.1, area.H / 2);
  EXPECT_NEAR(panel.r, 28, 6);
  EXPECT_NEAR(panel.b, 41, 6);
}

}  // namespace
}  // namespace vexil::testing
