// Amounts as a cashier types them (yuan) and as the records carry them
// (12 digits in fen).
#ifndef VEK_TOOLS_TILL_AMOUNT_H_
#define VEK_TOOLS_TILL_AMOUNT_H_

#include <string>

namespace till {

// "123.45", "123.4", "123" or ".5" in yuan into 12 digits of fen. False
// for anything else, more than two decimals, or more than 12 digits.
bool YuanToFen(const std::string& yuan, std::string* fen);

// 12 digits of fen as yuan ("000000012345" gives "123.45"); other text as
// it is.
std::string FenToYuan(const std::string& fen);

}  // namespace till

#endif  // VEK_TOOLS_TILL_AMOUNT_H_
