/*
 * Judges a display name by decoding its UTF-8 into code points and testing them rule by rule, and
 * drops a name's last code point by looking at the bytes alone. The order of the rules matters:
 * the length counts code points, so decoding comes first, and the look at both ends needs a name
 * that is not empty.
 */
#include "platform/names.h"

#include <vector>

namespace plat {

namespace {

// The code points of valid UTF-8 (no overlongs, no surrogates), or false.
bool decodeUtf8(const std::string& s, std::vector<char32_t>& out) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte matches none and gives 0.
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return false;
    char32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (int k = 1; k < len; ++k) {
      const unsigned char d = s[i + k];
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Least code point by length: C0 80 decodes to 0, below 0x80, so it is refused as overlong.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    out.push_back(cp);
    i += len;
  }
  return true;
}

bool printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return false;  // C0, DEL, C1
  if (cp == 0xad || cp == 0x61c || cp == 0x180e || cp == 0x2028 || cp == 0x2029 ||
      (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x202a && cp <= 0x202e) ||
      (cp >= 0x2060 && cp <= 0x206f) || cp == 0xfeff || (cp >= 0xfff9 && cp <= 0xfffb) ||
      (cp >= 0xe0000 && cp <= 0xe007f))
    return false;  // format characters: zero widths, joiners, direction overrides, tags
  if ((cp >= 0xe000 && cp <= 0xf8ff) || cp >= 0xf0000) return false;            // private use
  if ((cp & 0xfffe) == 0xfffe || (cp >= 0xfdd0 && cp <= 0xfdef)) return false;  // noncharacters
  return true;
}

}  // namespace

NameProblem nameProblem(const std::string& name) {
  std::vector<char32_t> cps;
  if (!decodeUtf8(name, cps)) return NameProblem::NotText;
  if (cps.empty()) return NameProblem::Empty;
  if (cps.size() > kMaxNameLength) return NameProblem::TooLong;
  for (char32_t cp : cps)
    if (!printable(cp)) return NameProblem::Unprintable;
  if (cps.front() == ' ' || cps.back() == ' ') return NameProblem::EdgeSpace;
  return NameProblem::None;
}

std::string withoutLast(const std::string& name) {
  std::size_t end = name.size();
  while (end > 0 && (static_cast<unsigned char>(name[end - 1]) & 0xc0) == 0x80) --end;
  // Here end sits just past the lead byte. For 61 C3 A9 the loop goes from 3 to 2, and one byte
  // stays.
  return name.substr(0, end > 0 ? end - 1 : 0);
}

}  // namespace plat
