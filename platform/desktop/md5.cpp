/*
 * Hashes text with OpenSSL's MD5 and returns lowercase hex, or an empty string if the digest call
 * fails.
 */
#include "platform/md5.h"

#include <openssl/evp.h>

namespace plat {

std::string md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(size * 2, '0');
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first: byte 0x3f becomes "3f".
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace plat
