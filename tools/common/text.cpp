/*
 * Trim cuts a set of characters from both ends of a string, and ParseNumber reads a bounded
 * decimal that may be negative.
 */
#include "text.h"

namespace simcommon {

std::string Trim(const std::string& s, const char* blanks) {
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

bool ParseNumber(const std::string& s, long lo, long hi, long* out, bool sign) {
  size_t i = 0;
  bool negative = sign && !s.empty() && s[0] == '-';
  if (negative) i = 1;
  // Nine digits at most keep v below 10^9, so it cannot overflow a long; an empty string or a lone
  // '-' fails here.
  if (s.size() == i || s.size() - i > 9) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace simcommon
