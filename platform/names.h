// What makes a display name one that Vexil Online keeps, checked as the player types it.
#pragma once

#include <string>

namespace plat {

enum class NameProblem {
  None,
  NotText,  // not valid UTF-8
  Empty,
  TooLong,      // more than kMaxNameLength code points
  Unprintable,  // a control, format, private-use or non-character, or a hidden separator
  EdgeSpace,    // starts or ends with a space
};

inline constexpr std::size_t kMaxNameLength = 20;

// The first rule the name breaks, in the order the server checks them.
NameProblem nameProblem(const std::string& name);

// The name less its last code point, for the erase key.
std::string withoutLast(const std::string& name);

}  // namespace plat
