// Bytes as hex and back, as the simulators' logs and scripts write them.
#ifndef VEK_TOOLS_COMMON_HEX_H_
#define VEK_TOOLS_COMMON_HEX_H_

#include <string>
#include <string_view>

namespace simcommon {

// Lowercase hex, two digits a byte.
std::string ToHex(std::string_view bytes);

// The value of a hex digit (either case), -1 for any other character.
int HexDigit(char c);

// Bytes from hex digits, two a byte; false for an odd count or a non-digit.
bool FromHex(const std::string& digits, std::string* out);

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_HEX_H_
