// Bytes as lower-case hexadecimal, and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

std::string toHex(std::string_view bytes);
// None unless the text is pairs of lower-case hexadecimal digits.
std::optional<std::string> fromHex(std::string_view hex);

}  // namespace plat
