// Text helpers of the simulators' script parsers.
#ifndef VEK_TOOLS_COMMON_TEXT_H_
#define VEK_TOOLS_COMMON_TEXT_H_

#include <string>

namespace simcommon {

// Blanks as isspace() knows them.
inline constexpr char kSpaces[] = " \t\n\v\f\r";

// `s` without the characters of `blanks` at either end.
std::string Trim(const std::string& s, const char* blanks);

// A plain decimal of at most nine digits in [lo, hi]: no blanks, and no
// sign unless `sign` allows a leading '-'.
bool ParseNumber(const std::string& s, long lo, long hi, long* out, bool sign = false);

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_TEXT_H_
