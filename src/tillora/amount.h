// Amount texts of the dialogs: yuan with two decimals against fen digits.
#ifndef VEK_TILLORA_AMOUNT_H_
#define VEK_TILLORA_AMOUNT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tillora {

// A typed amount normalised: points removed, the digits read as fen and
// written as yuan with two decimals ("12.345" gives "123.45", "0" gives
// "0.00"). Characters other than digits and points are ignored.
std::string ShiftAmountText(std::string_view text);

// Yuan text to fen digits: the digits before the first point, then
// exactly two after it (one gets a 0 added, none gives "00"), padded on
// the left with 0 to `width` (a longer result is not cut). "12.3" gives
// "000000001230" for width 12.
std::string AmountToField(std::string_view text, size_t width);

// Fen digits to yuan text: the first width - 2 characters as an integer
// (0 when they are none or out of the 32-bit range), a point and the next
// two characters. "000000001234" gives "12.34".
std::string FieldToAmount(std::string_view field, size_t width);

// The value of a text of digits (spaces around allowed); false when it
// holds anything else, nothing, or more than 18 digits.
bool DigitsValue(std::string_view text, int64_t* value);

}  // namespace tillora

#endif  // VEK_TILLORA_AMOUNT_H_
