/*
 * Builds one JSON object from an event name, the clock's time and the caller's fields, writes it
 * as a line and, when asked, keeps it in memory.
 */
#include "platform/trace.h"

#include <cmath>

namespace plat {

void Trace::emit(const std::string& event, nlohmann::json fields) {
  nlohmann::json line = nlohmann::json::object();
  line["event"] = event;
  const double t = timers_ ? timers_->now() : 0;
  // Whole milliseconds print as integers; the clock is fractional at 60 frames a second.
  if (std::floor(t) == t)
    line["t"] = static_cast<long long>(t);
  else
    line["t"] = std::round(t * 1000) / 1000;
  // A field named event or t replaces the value set above.
  for (auto& [k, v] : fields.items()) line[k] = v;
  if (out_) {
    // Bytes that are not UTF-8 are replaced; dump() would otherwise throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const bool ok = std::fputs(text.c_str(), out_) >= 0 && std::fputc('\n', out_) != EOF &&
                    std::fflush(out_) == 0;
    if (!ok) failed_ = true;
  }
  if (keep_) lines_.push_back(std::move(line));
}

}  // namespace plat
