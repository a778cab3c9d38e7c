/*
 * Makes players' secrets, hashes text and takes a secret out of an Authorization header. bearer
 * accepts 64 lowercase hex digits, the length of newSecret's 32 bytes in hex, so the two must
 * change together.
 */
#include "server/auth.h"
#include "platform/hex.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace vexil::server {

std::string newSecret() {
  unsigned char raw[32];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal.
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("no random bytes");
    got += std::size_t(n);
  }
  return plat::toHex(std::string_view(reinterpret_cast<char*>(raw), sizeof raw));
}

std::string sha256(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr))
    throw std::runtime_error("no SHA-256");
  // These are 32 raw bytes, not hex; the length is passed because they may include zeros.
  return std::string(reinterpret_cast<char*>(md), len);
}

std::optional<std::string> bearer(const std::string& header) {
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.size() != kPrefix.size() + 64 || header.compare(0, kPrefix.size(), kPrefix) != 0)
    return std::nullopt;
  std::string secret = header.substr(kPrefix.size());
  for (char c : secret)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return secret;
}

}  // namespace vexil::server
