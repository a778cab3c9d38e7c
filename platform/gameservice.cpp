#include "platform/gameservice.h"

#include <algorithm>
#include <cmath>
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

// No record of scores and unlocks comes near this; a longer file is not the service's.
constexpr std::size_t kMaxRecordBytes = 1 << 20;
// Nesting the record never needs; deeper text is not decoded.
constexpr int kMaxRecordDepth = 16;

// The record as it was saved, or none when it is not one. Fields it does not know stay, so
// that a newer version's survive a save by this one.
std::optional<json> decode(const std::string& text) {
  if (!withinDepth(text, kMaxRecordDepth)) return std::nullopt;
  json out = json::parse(text, nullptr, false);
  if (!out.is_object()) return std::nullopt;
  if (out.contains("scores")) {
    if (!out["scores"].is_object()) return std::nullopt;
    for (const auto& [board, kept] : out["scores"].items()) {
      // A number past a double's range reads as infinite, and would be saved as null.
      if (!isDate(kept) || !kept.contains("score") || !kept["score"].is_number() ||
          !std::isfinite(kept["score"].get<double>()))
        return std::nullopt;
    }
  } else {
    out["scores"] = json::object();
  }
  json achievements = json::array();
  if (out.contains("achievements")) {
    if (!out["achievements"].is_array()) return std::nullopt;
    std::vector<std::string> seen;
    for (const auto& a : out["achievements"]) {
      if (!isName(a, "identifier") || !isDate(a)) return std::nullopt;
      const std::string id = a["identifier"];
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      achievements.push_back(a);
    }
  }
  out["achievements"] = std::move(achievements);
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
  // Over the entry it replaces, so that fields a newer version keeps there survive.
  json& kept = scores[board];
  if (!kept.is_object()) kept = json::object();
  kept["score"] = args["score"];
  kept["date"] = unixSeconds_ ? unixSeconds_() : 0;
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
  // The app hands in its own words, in the player's language; these stand in for any it
  // leaves out.
  auto word = [&args](const char* key, const char* otherwise) {
    return isName(args, key) ? args[key].get<std::string>() : std::string(otherwise);
  };
  std::vector<OverlayLine> lines;
  if (view == "leaderboards") {
    lines.push_back({word("heading", "Leaderboard"), Style::Title});
    // A view opened on one leaderboard shows that one alone.
    const bool one = isName(args, "leaderboard");
    json shown = json::object();
    for (const auto& [board, kept] : scores().items())
      if (!one || board == args["leaderboard"]) shown[board] = kept;
    if (shown.empty()) lines.push_back({word("none", "No score yet"), Style::Body});
    for (const auto& [board, kept] : shown.items()) {
      if (shown.size() > 1) lines.push_back({board, Style::Body});
      lines.push_back({kept["score"].dump(), Style::Big});
      lines.push_back({dateText(kept["date"]), Style::Body});
    }
  } else if (view == "achievements") {
    // An achievement the app gives no title shows its identifier.
    lines.push_back({word("heading", "Achievements"), Style::Title});
    if (unlocked().empty()) lines.push_back({word("none", "No achievements yet"), Style::Body});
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
  lines.push_back({word("hint", "Tap outside to close"), Style::Hint});
  overlay_.open(view, std::move(lines));
}

std::string LocalGameService::dateText(std::int64_t unixSeconds) const {
  const CalendarDay d = localDay_ ? localDay_(unixSeconds) : calendarDay(unixSeconds, false);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", d.year, d.month, d.day);
  return out;
}

void LocalGameService::load() {
  if (options_.failing) return;
  const std::string& file = options_.file;
  auto say = [this](const std::string& line) {
    if (console_) console_(line);
  };
  auto read = files_.readFile(file, kMaxRecordBytes);
  if (read.found == Files::Found::Missing) return;
  if (read.found == Files::Found::Unreadable) {
    // Its bytes could not be read to keep, so the file itself goes aside, before any save.
    if (auto kept = files_.files().keepAside(file)) {
      say(file + " cannot be read; it is kept as " + *kept);
    } else {
      blocked_ = true;
      say(file + " cannot be read or moved aside; nothing is saved over it");
    }
    return;
  }
  if (auto record = decode(read.text)) {
    record_ = std::move(*record);
    return;
  }
  unreadable_ = std::make_shared<AsideCopy>(std::move(read.text));
  // Where the copy goes is known once it is made, at the first save.
  say(file + " cannot be read; it is kept aside before anything is saved over it");
}

void LocalGameService::save() {
  const std::string file = options_.file;
  std::string text = encode();
  if (blocked_) {
    // The run keeps what it has; the disk keeps what is in the way, and the save fails.
    files_.save(file, {.text = std::move(text), .put = [](Files&) { return false; }});
    return;
  }
  // The unreadable text goes aside first, in the same write, so that no failed or unfinished
  // write can leave the new record over the only copy of what the player had.
  auto failed = std::make_shared<std::string>();
  FileWriter::Save s{.text = text,
                     .put = [&writer = files_, file, text, aside = unreadable_, failed](Files& f) {
                       if (aside) {
                         const bool before = aside->done;
                         if (!f.putAside(file, *aside)) {
                           *failed = file + " cannot be kept aside";
                           return false;
                         }
                         if (!before) writer.note(file + " is kept as " + aside->keptAs);
                       }
                       if (f.write(file, text)) return true;
                       *failed = file + " cannot be written";
                       return false;
                     }};
  // Only a writer that writes at once knows; behind the game a failure is told by the app.
  if (!files_.save(file, std::move(s)) && console_) console_(*failed);
}

}  // namespace plat
