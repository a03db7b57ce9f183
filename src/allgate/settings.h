// What allgate reads from the configuration files beside it: the log
// thresholds, transaction names and response texts.
#ifndef VEK_ALLGATE_SETTINGS_H_
#define VEK_ALLGATE_SETTINGS_H_

#include <cstdint>
#include <string>

namespace allgate {

// A number as C's atol reads it: leading blanks skipped, an optional sign,
// digits up to the first other character; no digits give 0. Kept within
// 32 bits.
int32_t CfgNumber(const char* text);

// LOG_LEVEL and DLOG_LEVEL of pos.ini [TERMINF] into the log (3 for a
// missing key, logged "No Found ..."), then the line with both values.
void ReadLogLevels();

// The name of transaction `code` in transtype.ini [TRANSTYPE], trimmed of
// spaces. False (logged "No Found TRANSTYPE") when it is not there.
bool GetTransName(const std::string& code, std::string* name);

// The rsp.ini [RETCODE] text of a response code, "其它错误" when missing.
std::string RspText(const std::string& code);

}  // namespace allgate

#endif  // VEK_ALLGATE_SETTINGS_H_
