#pragma once

#include <string>
#include <string_view>

namespace plat {

// MD5 digest of text as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view text);

}  // namespace plat
