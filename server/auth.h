// Players' secrets: made from the kernel's random source, handed out once, kept as a hash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexil::server {

// 256 random bits as 64 hexadecimal digits.
std::string newSecret();
// The SHA-256 of text, as raw bytes.
std::string sha256(std::string_view text);
// The secret of an "Authorization: Bearer SECRET" header, when it has that shape.
std::optional<std::string> bearer(const std::string& header);

}  // namespace vexil::server
