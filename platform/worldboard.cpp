/*
 * Fills the overlay with the server's leaderboard or achievements and keeps it up to date as
 * answers arrive. show() starts a Session, draws it as loading and asks the online service; each
 * answer changes the session and has render() build all the lines again from it. A Watch row leads
 * to watch(), which fetches a run, shows its progress in the same view and then closes the overlay
 * to play it. Callbacks hold the session weakly and check that it is still the open one before
 * they touch it, since an answer may come after the view has closed or given way to another.
 */
#include "platform/worldboard.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace plat {

namespace {

using json = nlohmann::json;
using Style = OverlayLine::Style;

// Runs of the player's that are not ranked yet, shown under the board.
constexpr std::size_t kRunsShown = 3;

// The app's word for `key`, or ours where it gave none, with each {name} filled in.
std::string word(const json& args, const char* key, const char* otherwise,
                 const std::vector<std::pair<std::string, std::string>>& fill = {}) {
  // An empty string counts as no word given, and so does a value that is not text.
  std::string out = args.is_object() && args.contains(key) && args[key].is_string() &&
                            !args[key].get_ref<const std::string&>().empty()
                        ? args[key].get<std::string>()
                        : otherwise;
  for (const auto& [name, value] : fill) {
    const std::string mark = "{" + name + "}";
    // The search goes on behind the value just put in, so a value that contains its own mark, such
    // as a player named "{name}", cannot loop for ever. "You: {rank} of {players}" with 3 and 120
    // becomes "You: 3 of 120".
    for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  }
  return out;
}

std::string dayText(CalendarDay d) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", d.year, d.month, d.day);
  return out;
}

// The moment a board was fetched, to the minute, in UTC: the time of day of the player's
// zone is not the platform's to know.
std::string timeText(std::int64_t t) {
  // The remainder of a negative time is negative in C++, so a day is added and the remainder taken
  // again: -60 gives 86340, which reads 23:59.
  const std::int64_t inDay = ((t % 86400) + 86400) % 86400;
  char out[16];
  std::snprintf(out, sizeof out, " %02d:%02d UTC", int(inDay / 3600), int(inDay / 60 % 60));
  return dayText(calendarDay(t, false)) + out;
}

// The row as data for overlay.setRows(), beside the text line drawn for the same row.
json rowJson(const BoardRow& r) {
  return {
      {"rank", r.rank}, {"player", r.player}, {"name", r.name}, {"score", r.score}, {"run", r.run}};
}

}  // namespace

// All that render() draws from. session_ is its lasting owner; callbacks and row actions hold it
// weakly, so opening another view lets this one go.
struct WorldViews::Session {
  std::string view;
  json args;
  std::string leaderboard;
  std::weak_ptr<Group> layer;  // the overlay's while this view is the one open
  bool loading = true;
  std::optional<WorldBoard> board;
  bool offline = false;
  std::optional<std::vector<OnlineAchievement>> achievements;
  // The run being fetched for watching: its turn (a later tap or the back key ends it), how
  // far it came, and what went wrong with the last one.
  int turn = 0;
  // True from the tap on Watch until the run arrives, fails or is stopped by the back key;
  // render() draws the bar while it holds.
  bool fetching = false;
  std::size_t got = 0, total = 0;
  std::string watchError;
};

WorldViews::WorldViews(const ServiceContext& context, const LocalGameService& local)
    : context_(context), local_(local) {}

WorldViews::~WorldViews() = default;

// Each refusal comes before the overlay is touched, so on false the caller can open the local view
// instead. True means only that the view is open and loading: a server that cannot be reached
// shows up later, as the offline view.
bool WorldViews::show(const std::string& view, const json& args) {
  OnlineService* online = context_.online ? context_.online() : nullptr;
  if (!online || (view != "leaderboards" && view != "achievements")) return false;
  const bool board = view == "leaderboards";
  if (board &&
      !(args.is_object() && args.contains("leaderboard") && args["leaderboard"].is_string()))
    return false;
  if (context_.report)
    context_.report({{"call", "show"}, {"args", {{"view", view}, {"options", args}}}});
  auto s = std::make_shared<Session>();
  s->view = view;
  s->args = args;
  if (board) s->leaderboard = args["leaderboard"];
  // Set before the first render(), which takes its weak pointers from session_ and not from its
  // argument.
  session_ = s;
  context_.overlay.open(view, {});
  // Read after open(), so that it is this view's own layer; the callbacks compare it with the
  // overlay's layer of the moment to tell whether the view is still up.
  s->layer = context_.overlay.layer();
  render(*s);
  // The answer may find the view closed, or another in its place.
  std::weak_ptr<Session> weak = s;
  auto current = [this, weak]() -> std::shared_ptr<Session> {
    auto s = weak.lock();
    if (!s || s != session_ || s->layer.lock() != context_.overlay.layer()) return nullptr;
    return s;
  };
  if (board) {
    online->board(s->leaderboard, [this, current, online](const std::optional<WorldBoard>& b,
                                                          const std::string& error) {
      auto s = current();
      if (!s) return;
      s->loading = false;
      // An error makes the view offline even when a board came with it. The last board kept then
      // takes its place, and if there is none the view says so.
      s->offline = !b || !error.empty();
      s->board = s->offline ? online->lastBoard(s->leaderboard) : b;
      render(*s);
    });
  } else {
    online->achievements([this, current](const std::optional<std::vector<OnlineAchievement>>& list,
                                         const std::string& error) {
      auto s = current();
      if (!s) return;
      s->loading = false;
      s->offline = !list || !error.empty();
      // Left unset when offline, which is how render() knows to list the local service's
      // achievements.
      if (!s->offline) s->achievements = list;
      render(*s);
    });
  }
  return true;
}

// Builds the whole view anew at each change. `s` must be the session in session_, because the row
// actions and the back handler below are tied to that one.
void WorldViews::render(Session& s) {
  const json& a = s.args;
  std::vector<OverlayLine> lines;
  lines.push_back({word(a, "heading", s.view == "leaderboards" ? "Leaderboard" : "Achievements"),
                   Style::Title});
  json rows = json::array();
  if (s.loading) {
    lines.push_back({word(a, "loading", "Loading…"), Style::Body});
  } else if (s.view == "achievements") {
    // Offline, what this device keeps, as the local view shows it.
    std::vector<std::pair<std::string, std::int64_t>> held;
    if (s.achievements) {
      for (const auto& h : *s.achievements) held.emplace_back(h.achievement, h.date);
    } else {
      lines.push_back(
          {word(a, "offlineAchievements", "Offline: what this device keeps"), Style::Body});
      for (const auto& u : local_.unlocked()) held.emplace_back(u["identifier"], u["date"]);
    }
    if (held.empty()) lines.push_back({word(a, "none", "No achievements yet"), Style::Body});
    const bool titled = a.is_object() && a.contains("titles") && a["titles"].is_object();
    for (const auto& [id, date] : held) {
      // An achievement without a title in the app's words is shown by its identifier.
      const std::string title = titled ? word(a["titles"], id.c_str(), id.c_str()) : id;
      const CalendarDay d = context_.localDay ? context_.localDay(date) : calendarDay(date, false);
      lines.push_back({title + "   " + dayText(d), Style::Body});
    }
  } else {
    if (s.offline && s.board) {
      lines.push_back({word(a, "offline", "Offline: the board of {time}",
                            {{"time", timeText(s.board->fetched)}}),
                       Style::Body});
    } else if (s.offline) {
      lines.push_back({word(a, "offlineNone", "Offline: no board to show yet"), Style::Body});
    }
    // Without a way to play a run, no row offers Watch.
    const auto watch = context_.watch ? context_.watch() : nullptr;
    auto weak = std::weak_ptr<Session>(session_);
    auto add = [&](const BoardRow& r) {
      const std::string name = r.name.empty() ? word(a, "anonymous", "Player {player}",
                                                     {{"player", std::to_string(r.player)}})
                                              : r.name;
      OverlayLine line{std::to_string(r.rank) + ". " + name, Style::Row, std::to_string(r.score)};
      if (watch && !r.run.empty()) {
        line.action = word(a, "watch", "Watch");
        // The row is copied, as the action outlives this loop and the board may be replaced.
        // `this->` is needed because the local `watch` hides the method.
        line.onAction = [this, weak, r] {
          if (auto s = weak.lock()) this->watch(s, r);
        };
      }
      lines.push_back(std::move(line));
      rows.push_back(rowJson(r));
    };
    if (s.board) {
      const WorldBoard& b = *s.board;
      if (b.top.empty()) lines.push_back({word(a, "none", "No score yet"), Style::Body});
      // The lowest place the top rows reach. With a top of 1 to 10, rows around the player at 9 to
      // 12 add just 11 and 12, without a gap; rows at 14 to 16 are all added, after one "…".
      long long last = 0;
      for (const auto& r : b.top) {
        add(r);
        last = std::max(last, r.rank);
      }
      if (b.mine) {
        // The rows around the player's own that the top does not already show.
        bool gap = true;
        for (const auto& r : b.around) {
          if (r.rank <= last) continue;
          if (gap && r.rank > last + 1) lines.push_back({"…", Style::Row});
          gap = false;
          add(r);
        }
        lines.push_back(
            {word(a, "rank", "You: {rank} of {players}",
                  {{"rank", std::to_string(b.mine->rank)}, {"players", std::to_string(b.players)}}),
             Style::Body});
      } else {
        lines.push_back({word(a, "unranked", "No verified score of yours yet"), Style::Body});
      }
    }
    // What the server has not ranked of the player's runs on this board.
    OnlineService* online = context_.online ? context_.online() : nullptr;
    std::size_t told = 0;
    for (const auto& run : online ? online->runs() : std::vector<OnlineRun>{}) {
      // `told` counts lines drawn, not runs looked at, so verified runs and those for other boards
      // do not use up the limit.
      if (told == kRunsShown || run.status == "verified") continue;
      for (const auto& score : run.scores) {
        if (score.leaderboard != s.leaderboard || score.verified) continue;
        std::string what;
        if (run.status == "queued" || run.status == "pending")
          what = word(a, "checking", "Checking…");
        else if (run.status == "rejected")
          what = word(a, "rejected", "Rejected: {reason}", {{"reason", run.reason}});
        else
          what = word(a, "unverified", "Not counted: {reason}", {{"reason", run.reason}});
        lines.push_back({what, Style::Row, std::to_string(score.score)});
        ++told;
        // One line for a run, even if it holds several unverified scores for this board.
        break;
      }
    }
    if (s.fetching) {
      // A total of 0 means the size is not known yet: the bar stays empty and nothing is divided
      // by zero.
      const double filled = s.total > 0 ? double(s.got) / double(s.total) : 0;
      lines.push_back(
          {word(a, "fetching", "Loading the run…"), Style::Bar, "", "", nullptr, filled});
    } else if (!s.watchError.empty()) {
      lines.push_back({word(a, "watchError", "Cannot watch: {reason}", {{"reason", s.watchError}}),
                       Style::Body});
    }
  }
  lines.push_back({word(a, "hint", "Tap outside to close"), Style::Hint});
  Overlay& overlay = context_.overlay;
  overlay.refresh(std::move(lines));
  if (s.view == "leaderboards") overlay.setRows(std::move(rows));
  // While a run comes in, the back key stops it and leaves the board open.
  std::weak_ptr<Session> weak = session_;
  overlay.setOnBack([this, weak] {
    auto s = weak.lock();
    if (!s || !s->fetching) return false;
    s->fetching = false;
    // A new turn makes the callbacks of the stopped fetch find themselves out of date, so a run
    // that still arrives does not start playing.
    ++s->turn;
    render(*s);
    return true;
  });
}

void WorldViews::watch(const std::shared_ptr<Session>& s, const BoardRow& row) {
  OnlineService* online = context_.online ? context_.online() : nullptr;
  if (!online || s != session_) return;
  // Each tap takes a new turn. If one run is being fetched under turn 1 and another is tapped,
  // turn 2 begins and what still comes for the first is dropped.
  const int turn = ++s->turn;
  s->fetching = true;
  s->got = s->total = 0;
  s->watchError.clear();
  render(*s);
  std::weak_ptr<Session> weak = s;
  auto current = [this, weak, turn]() -> std::shared_ptr<Session> {
    auto s = weak.lock();
    if (!s || s != session_ || s->turn != turn || s->layer.lock() != context_.overlay.layer())
      return nullptr;
    return s;
  };
  online->replay(
      row.player, row.run,
      [this, current](std::size_t got, std::size_t total) {
        auto s = current();
        if (!s) return;
        // Drawn again only when the bar moves by a step the eye sees.
        const auto step = [](std::size_t g, std::size_t t) { return t ? g * 100 / t : 0; };
        // Compared in whole percents: of 5000 bytes, going from 1000 to 1040 stays at 20 and draws
        // nothing, while 1050 makes 21 and draws. A changed total always draws, as when the size
        // first becomes known.
        const bool moved = total != s->total || step(got, total) != step(s->got, s->total);
        s->got = got;
        s->total = total;
        if (moved) render(*s);
      },
      [this, current](const std::optional<std::string>& text, const std::string& error) {
        auto s = current();
        if (!s) return;
        s->fetching = false;
        // Asked again, as the way to play may have gone since the row was drawn; the board then
        // stays open with an error line.
        const auto watch = context_.watch ? context_.watch() : nullptr;
        if (!text || !watch) {
          s->watchError = error.empty() ? "?" : error;
          render(*s);
          return;
        }
        // The run plays over the app; the board is not kept open beneath it.
        context_.overlay.close();
        (*watch)(*text);
      });
}

}  // namespace plat
