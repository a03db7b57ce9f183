/*
 * Converts bytes to lowercase hex pairs, high digit first, and converts such pairs back to bytes.
 */
#include "hex.h"

namespace simcommon {

std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: the byte 0xa7 gives "a" and then "7".
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool FromHex(const std::string& digits, std::string* out) {
  // An odd count fails before out is touched. A bad digit fails after out already holds the bytes
  // before it.
  if (digits.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "7f" gives 7*16 + 15 = 127.
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace simcommon
