/*
 * Detects a UTF-8 locale from its variables and converts GBK bytes to UTF-8: GbkPairCodePoint,
 * from the platform's file, maps each double-byte pair to a code point, which is then encoded
 * here.
 */
#include "platform/charset.h"

#include <cctype>

namespace platform {

namespace {

// Drops hyphens and lowercases before searching, so "en_US.UTF-8" becomes "en_us.utf8" and
// matches.
bool NamesUtf8(std::string_view v) {
  std::string low;
  for (char c : v) {
    if (c != '-') low.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return low.find("utf8") != std::string::npos;
}

void PutUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Example: 0x4E2D needs three bytes, E4 B8 AD.
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

bool LocaleNamesUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* v : {lc_all, lc_ctype, lang}) {
    // The first set, non-empty variable decides alone: LC_ALL="C" with LANG="en_US.UTF-8" gives
    // false.
    if (v != nullptr && v[0] != '\0') return NamesUtf8(v);
  }
  return false;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  // Half again the input covers two-byte pairs that each become three UTF-8 bytes.
  out.reserve(gbk.size() + gbk.size() / 2);
  size_t i = 0;
  while (i < gbk.size()) {
    const auto b = static_cast<uint8_t>(gbk[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const uint32_t cp = i + 1 < gbk.size() ? GbkPairCodePoint(b, static_cast<uint8_t>(gbk[i + 1])) : 0;
    // Only the lead byte is used up here, so an ASCII trail byte after it is read on its own next
    // time.
    if (cp == 0) {
      out.push_back('?');
      ++i;
    } else {
      PutUtf8(cp, &out);
      i += 2;
    }
  }
  return out;
}

}  // namespace platform
