// The browser build's C++ library (libc++ 13) has std::to_chars and std::from_chars for
// integers only; these fill in double the way the standard's do, so the game's code stays the
// same on both compilers. Included in every web translation unit by cmake/web.cmake.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace std {

// The shortest text that reads back as v.
inline to_chars_result to_chars(char* first, char* last, double v) {
  char buf[40];
  int n = 0;
  for (int precision = 1; precision <= 17; ++precision) {
    n = std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v || std::isnan(v)) break;
  }
  if (n < 0 || n > last - first) return {last, errc::value_too_large};
  for (int i = 0; i < n; ++i) first[i] = buf[i];
  return {first + n, errc{}};
}

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  // No sign but minus, no space, no hexadecimal: what the standard's general format reads.
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last ||
      !((*p >= '0' && *p <= '9') || *p == '.' || *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N'))
    return {first, errc::invalid_argument};
  if (p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) last = p + 1;
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = v;
  return {stop, errc{}};
}

}  // namespace std
