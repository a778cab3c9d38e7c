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
  for (auto& [k, v] : fields.items()) line[k] = v;
  if (out_) {
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  if (keep_) lines_.push_back(std::move(line));
}

}  // namespace plat
