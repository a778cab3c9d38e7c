#include "platform/gameservice.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace plat {

namespace {

using json = nlohmann::json;

bool isName(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() &&
         !j[key].get_ref<const std::string&>().empty();
}

bool isDate(const json& j) {
  return j.is_object() && j.contains("date") && j["date"].is_number_integer();
}

// The record as it was saved, or none when it is not one.
std::optional<json> decode(const std::string& text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  json out = {{"scores", json::object()}, {"achievements", json::array()}};
  if (j.contains("scores")) {
    if (!j["scores"].is_object()) return std::nullopt;
    for (const auto& [board, kept] : j["scores"].items()) {
      if (!isDate(kept) || !kept.contains("score") || !kept["score"].is_number())
        return std::nullopt;
      out["scores"][board] = {{"score", kept["score"]}, {"date", kept["date"]}};
    }
  }
  if (j.contains("achievements")) {
    if (!j["achievements"].is_array()) return std::nullopt;
    std::vector<std::string> seen;
    for (const auto& a : j["achievements"]) {
      if (!isName(a, "identifier") || !isDate(a)) return std::nullopt;
      const std::string id = a["identifier"];
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      out["achievements"].push_back({{"identifier", id}, {"date", a["date"]}});
    }
  }
  return out;
}

}  // namespace

LocalGameService::LocalGameService(const ServiceContext& c, LocalGameServiceOptions options)
    : timers_(c.timers, c.transitions),
      report_(c.report),
      files_(c.files),
      unixSeconds_(c.unixSeconds),
      localDay_(c.localDay),
      console_(c.console),
      overlay_(c.overlay),
      options_(std::move(options)) {
  load();
}

void LocalGameService::answer(Listener listener, json a) {
  if (!listener) return;
  // Answers arrive as events of their own, never inside the caller's call.
  timers_.after(0, [listener = std::move(listener), a = std::move(a)] { listener(a); });
}

void LocalGameService::init(const std::string& provider, Listener listener) {
  if (report_) report_({{"call", "init"}, {"args", {{"provider", provider}}}});
  const bool ok = !options_.failing;
  answer(std::move(listener), {{"type", "init"}, {"data", ok}, {"isError", !ok}});
}

void LocalGameService::request(const std::string& call, const json& args, Listener listener) {
  if (report_) report_({{"call", call}, {"args", args}});
  json a = {{"type", call}, {"isError", options_.failing}};
  if (options_.failing) {
    answer(std::move(listener), std::move(a));
    return;
  }
  bool ok = true, changed = false;
  if (call == "setHighScore") {
    ok = isName(args, "leaderboard") && args.contains("score") && args["score"].is_number();
    changed = ok && keepScore(args);
  } else if (call == "unlockAchievement") {
    ok = isName(args, "identifier");
    changed = ok && keepUnlock(args);
  } else if (call == "loadLocalPlayer") {
    a["data"] = {{"playerID", "local"}, {"alias", "Player"}};
  }
  if (changed) save();
  a["isError"] = !ok;
  answer(std::move(listener), std::move(a));
}

bool LocalGameService::keepScore(const json& args) {
  const std::string board = args["leaderboard"];
  json& scores = record_["scores"];
  if (scores.contains(board) && !(args["score"] > scores[board]["score"])) return false;
  scores[board] = {{"score", args["score"]}, {"date", unixSeconds_ ? unixSeconds_() : 0}};
  return true;
}

bool LocalGameService::keepUnlock(const json& args) {
  // Progress short of the whole is the phone service's to track; only an unlock is kept.
  if (args.contains("percentComplete") && args["percentComplete"].is_number() &&
      args["percentComplete"].get<double>() < 100)
    return false;
  const std::string id = args["identifier"];
  json& unlocked = record_["achievements"];
  for (const auto& u : unlocked)
    if (u["identifier"] == id) return false;  // the first unlock keeps its date
  unlocked.push_back({{"identifier", id}, {"date", unixSeconds_ ? unixSeconds_() : 0}});
  return true;
}

void LocalGameService::show(const std::string& view, const json& args) {
  if (report_) report_({{"call", "show"}, {"args", {{"view", view}, {"options", args}}}});
  if (options_.failing) return;
  using Style = OverlayLine::Style;
  std::vector<OverlayLine> lines;
  if (view == "leaderboards") {
    lines.push_back({"Leaderboard", Style::Title});
    // A view opened on one leaderboard shows that one alone.
    const bool one = isName(args, "leaderboard");
    json shown = json::object();
    for (const auto& [board, kept] : scores().items())
      if (!one || board == args["leaderboard"]) shown[board] = kept;
    if (shown.empty()) lines.push_back({"No score yet", Style::Body});
    for (const auto& [board, kept] : shown.items()) {
      if (shown.size() > 1) lines.push_back({board, Style::Body});
      lines.push_back({kept["score"].dump(), Style::Big});
      lines.push_back({dateText(kept["date"]), Style::Body});
    }
  } else if (view == "achievements") {
    // The app hands in its own heading and titles, in the player's language; an
    // achievement it gives no title shows its identifier.
    lines.push_back({isName(args, "heading") ? args["heading"].get<std::string>() : "Achievements",
                     Style::Title});
    if (unlocked().empty()) lines.push_back({"No achievements yet", Style::Body});
    const bool titled = args.is_object() && args.contains("titles") && args["titles"].is_object();
    for (const auto& u : unlocked()) {
      const std::string id = u["identifier"];
      const bool known = titled && isName(args["titles"], id.c_str());
      const std::string title = known ? args["titles"][id].get<std::string>() : id;
      lines.push_back({title + "   " + dateText(u["date"]), Style::Body});
    }
  } else {
    return;
  }
  lines.push_back({"Tap outside to close", Style::Hint});
  overlay_.open(view, std::move(lines));
}

std::string LocalGameService::dateText(std::int64_t unixSeconds) const {
  CalendarDay d;
  if (localDay_) {
    d = localDay_(unixSeconds);
  } else {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    d = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  }
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", d.year, d.month, d.day);
  return out;
}

void LocalGameService::load() {
  if (options_.failing) return;
  const auto text = files_.read(options_.file);
  if (!text) return;
  if (auto record = decode(*text)) {
    record_ = std::move(*record);
    return;
  }
  unreadable_ = *text;
  if (console_)
    console_(options_.file + " cannot be read; it is kept as " + options_.file + ".bad");
}

void LocalGameService::save() {
  // The unreadable text goes aside first, at every save of the run, so that no failed or
  // unfinished write can leave the new record over the only copy of what the player had.
  const std::string file = options_.file;
  std::string text = encode();
  auto failedAt = std::make_shared<std::string>();
  FileWriter::Save s{.text = text, .put = [file, text, aside = unreadable_, failedAt](Files& f) {
                       if (aside && !f.write(file + ".bad", *aside)) {
                         *failedAt = file + ".bad";
                         return false;
                       }
                       if (f.write(file, text)) return true;
                       *failedAt = file;
                       return false;
                     }};
  if (unreadable_) s.alsoShows = {{file + ".bad", *unreadable_}};
  // Only a writer that writes at once knows; behind the game a failure is told by the app.
  if (!files_.save(file, std::move(s)) && console_) console_(*failedAt + " cannot be written");
}

}  // namespace plat
