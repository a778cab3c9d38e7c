#include <algorithm>
#include <ctime>

#include "platform/services.h"

namespace plat {

CalendarDay calendarDay(std::int64_t unixSeconds, bool local) {
  // 0001-01-02 and 9999-12-30 UTC: a day inside the range in every time zone.
  constexpr std::int64_t kFirst = -62135510400, kLast = 253402128000;
  const std::time_t t = static_cast<std::time_t>(std::clamp(unixSeconds, kFirst, kLast));
  std::tm tm{};
  if (!(local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm))) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace plat
