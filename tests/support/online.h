// Vexil Online as the game's thread sees it, with no server: every call is kept, and its
// answer comes when the test gives it, as a later frame would bring it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/online.h"

namespace vexil::testing {

// Requests that carry a callback move it into a vector in call order and return without running
// it, so a test answers by invoking the stored entry, or leaves it to keep the request pending.
// The plain queries hand back public fields the test sets beforehand. Nothing here removes an
// entry once answered, so indexes keep matching the order of calls.
class FakeOnline : public plat::OnlineService {
 public:
  bool enabled() const override { return on; }
  // Counts calls, not changes: setting true while already true still adds one.
  void setEnabled(bool value) override { on = value, ++toggles; }
  std::optional<long long> player() const override { return me; }
  std::string name() const override { return shownName; }

  void board(const std::string& leaderboard, BoardAnswer answer) override {
    // Pushed together with the callback, so boardsAsked[i] names the leaderboard that boards[i]
    // answers.
    boardsAsked.push_back(leaderboard);
    boards.push_back(std::move(answer));
  }
  // The leaderboard name is ignored: one stored board serves them all.
  std::optional<plat::WorldBoard> lastBoard(const std::string&) const override { return last; }
  std::vector<plat::OnlineRun> runs() const override { return runList; }
  void achievements(AchievementsAnswer answer) override { held.push_back(std::move(answer)); }
  void setName(const std::string& name, NameAnswer answer) override {
    names.emplace_back(name, std::move(answer));
  }
  void replay(long long player, const std::string& run, Progress progress,
              ReplayAnswer done) override {
    replays.push_back({player, run, std::move(progress), std::move(done)});
  }

  bool on = true;
  int toggles = 0;
  std::optional<long long> me = 17;
  std::string shownName;
  std::optional<plat::WorldBoard> last;
  std::vector<plat::OnlineRun> runList;

  std::vector<std::string> boardsAsked;
  std::vector<BoardAnswer> boards;
  std::vector<AchievementsAnswer> held;
  std::vector<std::pair<std::string, NameAnswer>> names;
  // Filled by position in replay(), so the field order must match the braces there.
  struct Replay {
    long long player;
    std::string run;
    Progress progress;
    ReplayAnswer done;
  };
  std::vector<Replay> replays;
};

}  // namespace vexil::testing
