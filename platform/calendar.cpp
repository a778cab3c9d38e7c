#include <algorithm>
#include <ctime>

#include "platform/services.h"

namespace plat {

CalendarDay calendarDay(std::int64_t unixSeconds, bool local) {
  // 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC; a day further in for a time zone.
  constexpr std::int64_t kFirst = -62135596800, kLast = 253402300799, kDay = 86400;
  const std::int64_t margin = local ? kDay : 0;
  const std::time_t t =
      static_cast<std::time_t>(std::clamp(unixSeconds, kFirst + margin, kLast - margin));
  std::tm tm{};
  if (!(local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm))) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace plat
