/*
 * Reads pos.ini section TERMINF into Settings through one CfgSnapshot of the file, so each key is
 * looked up in the same snapshot. Integer keys go through ParseSettingInt and text keys are
 * space-trimmed; a key that is missing, or an integer that does not parse, takes the default given
 * in ReadSettings. ReadTermInf instead reads a single key straight from the file.
 */
#include "tillora/settings.h"

#include <cstdint>

#include "common/ini.h"
#include "common/text.h"
#include "records/pos_ini.h"

namespace tillora {

bool ParseSettingInt(const std::string& text, int* value) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  // Empty or all-blank text holds no number.
  if (b == std::string::npos) return false;
  std::string_view t(text.data() + b, e - b + 1);
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  // The size test keeps a bare "0x" in base 10, where the 'x' is then rejected as a non-digit, so
  // it yields false.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  int64_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
    // This cap keeps v from overflowing int64 and still lets a negative number reach INT32_MIN.
    // For example, "-2147483648" passes here and, once negated, is accepted below. "2147483648"
    // also passes here but fails the range check.
    if (v > INT64_C(0x80000000)) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *value = static_cast<int>(v);
  return true;
}

std::string ReadTermInf(const std::string& pos_ini, const char* key, const char* fallback) {
  char value[common::kCfgValueMax + 1] = {};
  if (common::HLP_GetCfgItem(pos_ini.c_str(), records::kPosSection, key, value) != common::kCfgOk) return fallback;
  common::TrimSpaces(value);
  return value;
}

namespace {

int IntSetting(const common::CfgSnapshot& cfg, const char* key, int fallback) {
  char value[common::kCfgValueMax + 1] = {};
  if (cfg.Get(records::kPosSection, key, value) != common::kCfgOk) return fallback;
  int v;
  return ParseSettingInt(value, &v) ? v : fallback;
}

std::string TextSetting(const common::CfgSnapshot& cfg, const char* key, const char* fallback) {
  char value[common::kCfgValueMax + 1] = {};
  if (cfg.Get(records::kPosSection, key, value) != common::kCfgOk) return fallback;
  common::TrimSpaces(value);
  return value;
}

}  // namespace

Settings ReadSettings(const std::string& pos_ini) {
  common::CfgSnapshot cfg(pos_ini.c_str());
  Settings s;
  s.close_mode = IntSetting(cfg, "giCloseMode", 1);
  s.run_mode = IntSetting(cfg, "giRunMode", 1);
  s.run_mode2 = IntSetting(cfg, "giRunMode2", 1);
  // A missing sign-on key reads as the signed-on value itself, so signed_on is true by default.
  s.signed_on = TextSetting(cfg, records::kSignOnState, records::kSignedOn) == records::kSignedOn;
  s.can_refund = TextSetting(cfg, "CANREF", "0") == "1";
  s.oper = TextSetting(cfg, records::kOperator, "001");
  s.set_focus_back = TextSetting(cfg, "giSetCurrentWindowFocus", "1") == "1";
  s.left_margin_mm = IntSetting(cfg, "giLeftMargin", 5);
  s.report_length_mm = IntSetting(cfg, "giReportLength", 188);
  s.font_size = IntSetting(cfg, "giFontSize", 10);
  s.pause_seconds = IntSetting(cfg, "giPauseTime", 3);
  s.print_mode = IntSetting(cfg, "rdxPrintMode", 1);
  s.focus_seconds = IntSetting(cfg, "giFOCUS", 5);
  s.no_focus = IntSetting(cfg, "giNOFOCUS", 0);
  s.close_key = IntSetting(cfg, "CLOSEKEY", 0);
  return s;
}

}  // namespace tillora
