/*
 * Reads the terminal's settings from kPosIni into a TerminalConfig and the slip path, sets up the
 * engine's log and its levels, and looks up display texts by code. Those lookups go to the
 * transaction type, response and card bank files. Settings are read through a CfgSnapshot;
 * ReadValue trims each value. The Required and Optional helpers differ only in whether a missing
 * key ends InitCfg or takes a fallback. Codes used as keys are cut at their first NUL by KeyText
 * before the lookup.
 */
#include "carvex/config.h"

#include <cstring>
#include <string>

#include "carvex/carvex_log.h"
#include "common/text.h"

namespace carvex {

namespace {

using Value = char[common::kCfgValueMax + 1];

constexpr const char* kTransTypeIni = "transtype.ini";
constexpr const char* kRspIni = "rsp.ini";

// A value of pos.ini with its leading and trailing spaces removed; false
// when the key cannot be read.
bool ReadValue(const common::CfgSnapshot& pos, const char* key, Value& value) {
  if (pos.Get(kPosSection, key, value) != common::kCfgOk) return false;
  common::TrimSpaces(value);
  return true;
}

// A required integer key: logged when read, "No Found <key>" when missing.
bool RequiredInt(const common::CfgSnapshot& pos, const char* key, int32_t* out) {
  Value v;
  if (!ReadValue(pos, key, v)) {
    CV_LOG(common::kError, "No Found %s", key);
    return false;
  }
  *out = common::LeadingInt(v);
  CV_LOG(common::kAlways, "%s=[%d]", key, *out);
  return true;
}

// A required text key cut to `width` bytes.
bool RequiredText(const common::CfgSnapshot& pos, const char* key, char* field, size_t width) {
  Value v;
  if (!ReadValue(pos, key, v)) {
    CV_LOG(common::kError, "No Found %s", key);
    return false;
  }
  common::SetTextField(field, width, v);
  CV_LOG(common::kAlways, "%s=[%s]", key, field);
  return true;
}

int32_t OptionalInt(const common::CfgSnapshot& pos, const char* key, int32_t fallback) {
  Value v;
  return ReadValue(pos, key, v) ? common::LeadingInt(v) : fallback;
}

void OptionalText(const common::CfgSnapshot& pos, const char* key, const char* fallback, char* field, size_t width) {
  Value v;
  common::SetTextField(field, width, ReadValue(pos, key, v) ? v : fallback);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The key as a C text: a code stops at its first NUL.
std::string KeyText(std::string_view code) { return std::string(code.substr(0, code.find('\0'))); }

}  // namespace

unsigned char PackTypeByte(std::string_view text) {
  // A missing first character counts as a NUL, as in the C text.
  unsigned first = text.empty() ? 0u : static_cast<unsigned char>(text[0]);
  // Two leading digits pack into one BCD byte, so "21" gives 0x21; otherwise only the first digit
  // counts, so "5" and "5x" both give 5.
  if (text.size() >= 2 && IsDigit(text[1])) {
    return static_cast<unsigned char>(16u * (first - '0') + static_cast<unsigned>(text[1] - '0'));
  }
  return static_cast<unsigned char>(first - '0');
}

common::Logger& EngineLog() {
  // A function-local static is initialized once, so the comma expression applies kLogConfig only
  // on the first call, and every call returns the same logger.
  static common::Logger& log = (common::LibraryLog().set_config(kLogConfig), common::LibraryLog());
  return log;
}

void ReadLogLevels() {
  common::Logger& log = common::LibraryLog();
  // Unlike EngineLog, the config is set again on every call, before the levels.
  log.set_config(kLogConfig);
  const common::CfgSnapshot pos(kPosIni);
  Value v;
  const bool has_level = pos.Get(kPosSection, "LOG_LEVEL", v) == common::kCfgOk;
  // Either level falls back to 3 when its key is absent; the missing keys are logged only after
  // set_levels, so those lines are filtered by the new levels.
  const int32_t level = has_level ? common::LeadingInt(v) : 3;
  const bool has_dump_level = pos.Get(kPosSection, "DLOG_LEVEL", v) == common::kCfgOk;
  const int32_t dump_level = has_dump_level ? common::LeadingInt(v) : 3;
  log.set_levels(level, dump_level);
  if (!has_level) CV_LOG(common::kError, "No Found LOG_LEVEL");
  CV_LOG(common::kAlways, "LOG_LEVEL=[%d]", level);
  if (!has_dump_level) CV_LOG(common::kError, "No Found DLOG_LEVEL");
  CV_LOG(common::kAlways, "DLOG_LEVEL=[%d]", dump_level);
}

int InitCfg(TerminalConfig& config, SlipPath& slip_path) {
  CV_LOG(common::kAlways, "begin InitCfg");
  // Both outputs are zeroed first, so on a negative return the keys read before the failing one
  // stay set and the rest are zero.
  std::memset(&config, 0, sizeof config);
  std::memset(slip_path, 0, sizeof slip_path);
  TerminalConfig& t = config;
  const common::CfgSnapshot pos(kPosIni);

  // Required keys are read in this order, and the first one missing decides the negative result;
  // no key after it is read.
  if (!RequiredInt(pos, "PrintReportType", &t.PrintReportType)) return -1;
  if (!RequiredInt(pos, records::kPadPort, &t.PIN_COM)) return -2;
  if (!RequiredInt(pos, "PIN_BAND", &t.PIN_BAND)) return -3;
  if (!RequiredInt(pos, "PIN_XOR", &t.PIN_XOR)) return -4;
  if (!RequiredText(pos, "TERM_ID", t.stermid, sizeof t.stermid - 1)) return -4;
  if (!RequiredText(pos, "MCHT_ID", t.smchtid, sizeof t.smchtid - 1)) return -5;

  Value v;
  // PACK_TYPE defaults to 1 and is logged in hex, since two digits pack into one byte.
  t.PACK_TYPE = ReadValue(pos, "PACK_TYPE", v) ? PackTypeByte(v) : 1;
  CV_LOG(common::kAlways, "PACK_TYPE=[%x]", t.PACK_TYPE);

  OptionalText(pos, "MCHT_NAME", "商户名", t.MCHT_NAME, sizeof t.MCHT_NAME - 1);
  CV_LOG(common::kAlways, "MCHT_NAME=[%s]", t.MCHT_NAME);
  OptionalText(pos, "MCHT_E_NAME", "商户英文名", t.MCHT_E_NAME, sizeof t.MCHT_E_NAME - 1);
  CV_LOG(common::kAlways, "MCHT_E_NAME=[%s]", t.MCHT_E_NAME);
  OptionalText(pos, "TPDU", "6000030000", t.TPDU, sizeof t.TPDU - 1);
  CV_LOG(common::kAlways, "TPDU=[%s]", t.TPDU);

  t.printMode = OptionalInt(pos, "printMode", 2);
  CV_LOG(common::kAlways, "printMode=[%d]", t.printMode);
  t.rdxPrintMode = OptionalInt(pos, "rdxPrintMode", 0);
  CV_LOG(common::kAlways, "rdxPrintMode=[%d]", t.rdxPrintMode);
  t.COMM_TIMEOUT_FIRST = OptionalInt(pos, "COMM_TIMEOUT_FIRST", 120);
  // The timeouts have floors: a COMM_TIMEOUT_FIRST of 30 becomes 60 and a COMM_TIMEOUT_OTHER of 10
  // becomes 15, while the defaults of 120 and 45 stay.
  if (t.COMM_TIMEOUT_FIRST < 60) t.COMM_TIMEOUT_FIRST = 60;
  CV_LOG(common::kAlways, "COMM_TIMEOUT_FIRST=[%d]", t.COMM_TIMEOUT_FIRST);
  t.COMM_TIMEOUT_OTHER = OptionalInt(pos, "COMM_TIMEOUT_OTHER", 45);
  if (t.COMM_TIMEOUT_OTHER < 15) t.COMM_TIMEOUT_OTHER = 15;
  CV_LOG(common::kAlways, "COMM_TIMEOUT_OTHER=[%d]", t.COMM_TIMEOUT_OTHER);

  // The slip path goes into slip_path itself, at most kSlipPathMax bytes, with ./receipt.txt when
  // the key is absent.
  OptionalText(pos, "giCARDPRT", "./receipt.txt", slip_path, kSlipPathMax);
  t.HintBox = OptionalInt(pos, "HintBox", 0);

  CV_LOG(common::kAlways, "end InitCfg");
  return 0;
}

int WritePosItem(const char* key, const char* value) {
  // Returns the setter's result unchanged and logs any nonzero one.
  const int r = common::HLP_SetCfgItem(kPosIni, kPosSection, key, value);
  if (r != 0) CV_LOG(common::kError, "写配置文件[%s]的[%s]失败,iRet=[%d]", kPosIni, key, r);
  return r;
}

int GetTransName(records::TransRecord* record) {
  // The key is tratype without its last byte, cut at its first NUL; on a miss trans_name is left
  // as it was and -1 is returned.
  const std::string code = KeyText(common::FieldText(record->tratype, sizeof record->tratype - 1));
  Value v;
  if (common::HLP_GetCfgItem(kTransTypeIni, "TRANSTYPE", code.c_str(), v) != common::kCfgOk) {
    CV_LOG(common::kError, "No Found TRANSTYPE");
    return -1;
  }
  common::TrimSpaces(v);
  common::PutText(record->trans_name, v);
  return 0;
}

void GetRspText(std::string_view resp_code, char (&text)[40 + 1]) {
  const std::string code = KeyText(resp_code);
  Value v;
  const bool found = common::HLP_GetCfgItem(kRspIni, "RETCODE", code.c_str(), v) == common::kCfgOk;
  // An unknown code gives a fixed fallback text rather than an empty one.
  common::PutText(text, found ? v : "其它错误");
}

void GetBankName(const common::CfgSnapshot& cardbank, std::string_view code, std::string_view stored_code,
                 char (&name)[8 + 1]) {
  const std::string key = KeyText(code);
  Value v;
  std::string_view text;
  // The bank's name under CARDBANK, or else the stored code itself, is set into eight characters
  // by SetBlankField, and a NUL closes it at index 8.
  if (cardbank.Get("CARDBANK", key.c_str(), v) == common::kCfgOk) {
    text = v;
  } else {
    text = stored_code.substr(0, stored_code.find('\0'));
  }
  common::SetBlankField(name, sizeof name - 1, text);
  name[sizeof name - 1] = '\0';
}

void GetBankName(std::string_view code, std::string_view stored_code, char (&name)[8 + 1]) {
  // Takes a new snapshot of the card bank file for a single lookup; the other overload lets a
  // caller reuse one snapshot for many codes.
  const common::CfgSnapshot cardbank(kCardBankIni);
  GetBankName(cardbank, code, stored_code, name);
}

}  // namespace carvex
