#include "allgate/auto_login_settle.h"

#include <cstring>
#include <string>

#include "allgate/allgate_log.h"
#include "allgate/settings.h"
#include "records/pos_ini.h"
#include "records/trans_record.h"
#include "common/ini.h"
#include "common/text.h"

namespace allgate {

namespace {

using records::kNoDate;

// The first 8 characters of a pos.ini date, or kNoDate when the key is
// missing (logged "No Found <key>" when `log_miss`).
std::string ReadDate(const char* key, bool log_miss, bool* found = nullptr) {
  char value[common::kCfgValueMax + 1];
  const bool ok = common::HLP_GetCfgItem(kPosIni, kPosSection, key, value) == common::kCfgOk;
  if (found != nullptr) *found = ok;
  if (!ok) {
    if (log_miss) AG_LOG(common::kError, "No Found %s", key);
    return kNoDate;
  }
  return std::string(value, strnlen(value, 8));
}

// Writes a pos.ini value; a failure is said at ERROR, since the date not
// written makes the next call run the same action again.
void WritePos(const char* key, const char* value) {
  const int r = common::HLP_SetCfgItem(kPosIni, kPosSection, key, value);
  if (r != common::kCfgOk) AG_LOG(common::kError, "写入%s失败[%d]", key, r);
}

std::string Today() {
  char stamp[15];
  common::HLP_TimeStamp(stamp, 1);
  return std::string(stamp, strnlen(stamp, 8));
}

// A record of `code` for the engine; false when transtype.ini lacks it.
bool StartRecord(const char* code, const char* amount, records::TransRecord* record) {
  std::memset(record, 0, sizeof *record);
  std::memcpy(record->tratype, code, 3);
  std::string name;
  if (!GetTransName(code, &name)) {
    AG_LOG(common::kError, "交易代码不存在");
    return false;
  }
  AG_LOG(common::kAlways, "交易代码=[%s],中文名=[%s]", code, name.c_str());
  std::memcpy(record->amount, amount, 12);
  return true;
}

// The engine's call on a copy of `record` in a work area of its size;
// the record comes back in `record`.
int CallEngine(BankPosFn bankpos, records::TransRecord* record) {
  char work[4096] = {};
  std::memcpy(work, record, sizeof *record);
  const int ret = bankpos(nullptr, work);
  std::memcpy(record, work, sizeof *record);
  return ret;
}

}  // namespace

int auto_login_settle(BankPosFn bankpos, const char* amount) {
  AG_LOG(common::kAlways, "auto_login_settle 开始");
  char value[common::kCfgValueMax + 1];
  if (common::HLP_GetCfgItem(kPosIni, kPosSection, "autologin", value) != common::kCfgOk) {
    AG_LOG(common::kError, "No Found autologin");
    return 0;
  }
  if (CfgNumber(value) == 0) return 0;

  std::string login_date = ReadDate(records::kLoginDate, true);
  bool has_signon_state = false;
  const std::string signon_state = ReadDate(records::kSignOnState, false, &has_signon_state);
  if (!has_signon_state) {
    login_date = kNoDate;
  } else if (!signon_state.empty() && signon_state[0] == records::kSignOnNeeded[0]) {
    login_date = signon_state;
  }
  const std::string settle_date = ReadDate(records::kSettleDate, true);
  const std::string today = Today();

  records::TransRecord record;
  if (settle_date != today) {
    if (!StartRecord("006", amount, &record)) return -1;
    AG_LOG(common::kDebug, "auto_settle(%s)(%s)(%.12s)", today.c_str(), settle_date.c_str(), amount);
    CallEngine(bankpos, &record);
    WritePos(records::kSettleDate, today.c_str());
    login_date = kNoDate;
  }

  if (login_date != today) {
    if (!StartRecord("005", amount, &record)) return -2;
    std::memcpy(record.resp_code, "ZB", 2);
    AG_LOG(common::kDebug, "auto_login(%s)(%s)(%.12s)", today.c_str(), login_date.c_str(), amount);
    CallEngine(bankpos, &record);
    if (common::FieldText(record.resp_code, 2) != "00") return -3;
    WritePos(records::kLoginDate, today.c_str());
    WritePos(records::kSignOnState, records::kSignedOn);
  }

  AG_LOG(common::kAlways, "auto_login_settle 结束");
  return 0;
}

}  // namespace allgate
