/*
 * Converts between typed yuan texts and the fixed-width fen digit fields of the records, plus a
 * strict digit reader. ShiftAmountText reads every typed digit as fen; AmountToField keeps the
 * digits before the point and two after it. FieldToAmount splits a field into its integer head and
 * two-character tail, reading the head through DigitsValue.
 */
#include "tillora/amount.h"

namespace tillora {

std::string ShiftAmountText(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // No digits or only zeros become "000", so the result is "0.00".
  if (digits.find_first_not_of('0') == std::string::npos) digits = "000";
  // The twelve leading zeros guarantee at least two cent digits and a non-empty head: "5" gives
  // "0.05".
  digits = "000000000000" + digits;
  std::string head = digits.substr(0, digits.size() - 2);
  size_t first = head.find_first_not_of('0');
  head = first == std::string::npos ? "0" : head.substr(first);
  return head + "." + digits.substr(digits.size() - 2);
}

std::string AmountToField(std::string_view text, size_t width) {
  size_t point = text.find('.');
  std::string out(text.substr(0, point));
  std::string cents = point == std::string_view::npos ? "" : std::string(text.substr(point + 1, 2));
  while (cents.size() < 2) cents += '0';
  out += cents;
  if (out.size() < width) out.insert(0, width - out.size(), '0');
  return out;
}

bool DigitsValue(std::string_view text, int64_t* value) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  // 18 decimal digits always fit in int64_t, so the loop below cannot overflow.
  if (text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

std::string FieldToAmount(std::string_view field, size_t width) {
  size_t head_len = width >= 2 ? width - 2 : 0;
  std::string_view head = field.substr(0, head_len);
  // The tail may be shorter than two characters, or empty, when the field is short.
  std::string_view tail = head_len < field.size() ? field.substr(head_len, 2) : std::string_view();
  // Read like a 32-bit integer conversion: an optional sign, then digits
  // only; anything else (or a value out of range) counts as 0.
  int64_t v = 0;
  bool negative = !head.empty() && (head[0] == '-' || head[0] == '+');
  std::string_view digits = negative ? head.substr(1) : head;
  negative = negative && head[0] == '-';
  // A space inside the head counts as invalid even though DigitsValue would trim it: "- 12" gives
  // 0.
  if (!DigitsValue(digits, &v) || digits.find(' ') != std::string_view::npos) v = 0;
  if (negative) v = -v;
  if (v > 2147483647 || v < -2147483648LL) v = 0;
  return std::to_string(v) + "." + std::string(tail);
}

}  // namespace tillora
