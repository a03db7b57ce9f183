/*
 * Reads allgate's settings through HLP_GetCfgItem from ini files in the current directory: log
 * levels from pos.ini, transaction names from transtype.ini and response texts from rsp.ini. It
 * also holds the number parser for their values. Each reader falls back on a missing key: level 3,
 * false, or a fixed text.
 */
#include "allgate/settings.h"

#include <cstring>

#include "allgate/allgate_log.h"
#include "common/ini.h"
#include "common/text.h"

namespace allgate {

int32_t CfgNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Capped while reading, so long digit runs cannot overflow. "-2147483648" still gives
    // INT32_MIN, and "99999999999" gives INT32_MAX.
    if (value > INT32_MAX) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void ReadLogLevels() {
  char value[common::kCfgValueMax + 1];
  // A missing key keeps 3; a value with no leading digits gives 0.
  int32_t levels[2] = {3, 3};
  const char* keys[2] = {"LOG_LEVEL", "DLOG_LEVEL"};
  for (int i = 0; i < 2; ++i) {
    if (common::HLP_GetCfgItem(kPosIni, kPosSection, keys[i], value) != common::kCfgOk) {
      AG_LOG(common::kError, "No Found %s", keys[i]);
      continue;
    }
    common::TrimSpaces(value);
    levels[i] = CfgNumber(value);
  }
  common::LibraryLog().set_levels(levels[0], levels[1]);
  AG_LOG(common::kAlways, "读取日志级别成功,LOG_LEVEL=[%d],DLOG_LEVEL=[%d]", levels[0], levels[1]);
}

bool GetTransName(const std::string& code, std::string* name) {
  char value[common::kCfgValueMax + 1];
  // An empty code is refused without a lookup.
  if (code.empty() || common::HLP_GetCfgItem(kTranstypeIni, "TRANSTYPE", code.c_str(), value) != common::kCfgOk) {
    AG_LOG(common::kError, "No Found TRANSTYPE");
    return false;
  }
  common::TrimSpaces(value);
  *name = value;
  return true;
}

std::string RspText(const std::string& code) {
  char value[common::kCfgValueMax + 1];
  if (code.empty() || common::HLP_GetCfgItem(kRspIni, "RETCODE", code.c_str(), value) != common::kCfgOk)
    return "其它错误";
  // Returned untrimmed, unlike GetTransName's value.
  return value;
}

}  // namespace allgate
