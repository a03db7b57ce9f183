/*
 * Converts between amounts typed in yuan and the 12 digits of fen the records carry.
 */
#include "amount.h"

namespace till {

namespace {
bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
}  // namespace

bool YuanToFen(const std::string& yuan, std::string* fen) {
  const size_t dot = yuan.find('.');
  std::string whole = yuan.substr(0, dot);
  std::string cents = dot == std::string::npos ? "" : yuan.substr(dot + 1);
  // "1.234" fails on three decimals and "1.x" on a non-digit; an empty whole part as in ".5", or
  // empty decimals as in "1.", pass.
  if (!AllDigits(whole) || !AllDigits(cents) || cents.size() > 2) return false;
  if (whole.empty() && cents.empty()) return false;
  while (cents.size() < 2) cents.push_back('0');
  std::string digits = whole + cents;
  size_t first = digits.find_first_not_of('0');
  // Leading zeros go before the length check, so "123.4" becomes "12340" and then "000000012340".
  digits = first == std::string::npos ? "" : digits.substr(first);
  if (digits.size() > 12) return false;
  *fen = std::string(12 - digits.size(), '0') + digits;
  return true;
}

std::string FenToYuan(const std::string& fen) {
  if (fen.size() != 12 || !AllDigits(fen)) return fen;
  size_t first = fen.find_first_not_of('0');
  // The last two digits are the fen; below one yuan the first non-zero digit sits at 10 or later,
  // so "000000000050" gives "0.50".
  std::string whole = first == std::string::npos || first >= 10 ? "0" : fen.substr(first, 10 - first);
  return whole + "." + fen.substr(10);
}

}  // namespace till
