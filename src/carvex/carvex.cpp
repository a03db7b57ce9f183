// vek_bankpos: one whole bank-card transaction (or one detail list) on the
// caller's thread, from the caller's record to the filled record.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/detail_list.h"
#include "carvex/engine.h"
#include "carvex/host_call.h"
#include "carvex/journal.h"
#include "carvex/wpinpad.h"
#include "common/log.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hint_window.h"

namespace carvex {

void SetCallResult(records::TransRecord& record, bool clear, const char* resp_code, const char* resp_chin) {
  if (clear) std::memset(&record, 0, sizeof record);
  if (resp_code != nullptr) common::SetTextField(record.resp_code, 2, resp_code);
  if (resp_chin != nullptr) common::SetTextField(record.resp_chin, 40, resp_chin);
}

void HandBack(CallState& call) {
  if (call.caller != nullptr) std::memcpy(call.caller, &call.record, sizeof call.record);
  ClosePinpadPort(call.pad.port);
  ReleaseHostLink(call.host);
}

int EndCall(CallState& call, int ret, bool clear, const char* resp_code, const char* resp_chin) {
  SetCallResult(call.record, clear, resp_code, resp_chin);
  HandBack(call);
  call.hint.Destroy();
  return ret;
}

namespace {

// PACK_ID (hhmmss) and seq (YYYYMMDDhhmmss and a random number below 10000
// as six digits) of a call; the generator is seeded with the time in
// seconds, so two calls in the same second share both.
void MakeIdentifiers(char (&pack_id)[6 + 1], char (&seq)[20 + 1]) {
  platform::LocalTime t = platform::CurrentClock()->Now();
  // A count of seconds that changes every second (the seed only has to
  // follow the clock's seconds).
  uint64_t seconds =
      ((static_cast<uint64_t>(t.year) * 366 + static_cast<uint64_t>(t.month) * 31 + static_cast<uint64_t>(t.day)) * 24 +
       static_cast<uint64_t>(t.hour)) *
          3600 +
      static_cast<uint64_t>(t.minute) * 60 + static_cast<uint64_t>(t.second);
  std::srand(static_cast<unsigned>(seconds));
  int random = std::rand() % 10000;
  auto two = [](int v) { return static_cast<unsigned>(v) % 100u; };
  std::snprintf(pack_id, sizeof pack_id, "%02u%02u%02u", two(t.hour), two(t.minute), two(t.second));
  std::snprintf(seq, sizeof seq, "%04u%02u%02u%02u%02u%02u%06u", static_cast<unsigned>(t.year) % 10000u, two(t.month),
                two(t.day), two(t.hour), two(t.minute), two(t.second), static_cast<unsigned>(random));
}

int DetailList(CallState& call) {
  std::memset(&call.record, 0, sizeof call.record);
  CV_LOG(common::kAlways, "交易明细打印");
  if (!platform::FileExists(kJournalFile)) {
    CV_LOG(common::kError, "tradelog不存在,iRet=[%d]", -1);
    return EndCall(call, 0, false, "00", "交易成功");
  }
  int r = PrintWater(call.config, call.slip_path);
  if (r < 0) {
    CV_LOG(common::kError, "打印交易明细失败,iRet=[%d]", r);
    return EndCall(call, 0, false, "ER", "打印交易明细失败");
  }
  CV_LOG(common::kError, "打印交易明细成功");
  return EndCall(call, 0, false, "00", "交易成功");
}

// The pad link's settings from the configuration, for the call `pack_id`.
PadSettings PadSettingsOf(const TerminalConfig& config, const char* pack_id) {
  PadSettings pad;
  pad.port = config.PIN_COM;
  pad.band = config.PIN_BAND;
  pad.xor_code = config.PIN_XOR;
  pad.pack_type = config.PACK_TYPE;
  std::memcpy(pad.pack_id, pack_id, 6);
  pad.timeout_other = config.COMM_TIMEOUT_OTHER;
  return pad;
}

// The call's end after the conversation ended with `end`.
int EndAfterConversation(CallState& call, int end) {
  switch (end) {
    case kEndApproved: return ApprovalCompletion(call);
    case kEndRecover: return RecoveryRule(call);
    case kEndUnconfirmed: return UnconfirmedEnd(call);
    case kEndNoFrame: return EndCall(call, -9, true, "Y5", "与密码键盘通讯失败");
    case kEndNak: {
      PinpadLinkTest(call.pad.port, call.pad.settings);
      int ret = EndCall(call, -11, false, nullptr, nullptr);
      CV_LOG(common::kDebug, "收到键盘返回NAK,rspcode[%c%c]resp_chin[%s]", call.record.resp_code[0],
             call.record.resp_code[1], call.record.resp_chin);
      NoteSignOnNeeded(call.record.resp_code);
      return ret;
    }
    case kEndLinkFailed:
      PinpadLinkTest(call.pad.port, call.pad.settings);
      return EndCall(call, -12, true, "Y8", "通讯链路异常,请检查连接");
    case kEndNoAnswer:
      PinpadLinkTest(call.pad.port, call.pad.settings);
      return EndCall(call, -13, true, "Z0", "主机无应答");
    case kEndRelayFailed:
      PinpadLinkTest(call.pad.port, call.pad.settings);
      return EndCall(call, -14, false, "ZX", "发送串口数据失败");
    case kEndDeclined:
    default: {
      CV_LOG(common::kDebug, "F39=[%.2s]", call.context.resF039);
      int ret = EndCall(call, -17, false, nullptr, nullptr);
      CV_LOG(common::kAlways, "end vek_bankpos\n\n\n");
      return ret;
    }
  }
}

// A transaction with the pad: the pad found, the host link loaded, the
// request sent, and the conversation and its end.
int PadTransaction(CallState& call) {
  MakeIdentifiers(call.pack_id, call.seq);
  std::memcpy(call.context.PACK_ID, call.pack_id, 6);
  call.pad.settings = PadSettingsOf(call.config, call.pack_id);
  if (OpenPinpad(call.pad.port, call.pad.settings) != 0) {
    CV_LOG(common::kError, "与密码键盘通讯失败");
    return EndCall(call, -3, true, "Y5", "与密码键盘通讯失败");
  }
  call.config.PIN_COM = call.pad.settings.port;
  int r = CommToSrv_Inter(call.host);
  if (r != 0) {
    CV_LOG(common::kError, "动态库加载失败,iRet=[%d]", r);
    return EndCall(call, -4, true, "W8", "动态库加载失败");
  }
  call.hint.Create(call.config.HintBox == 1, "交易进度");

  if (TransactionRequest(call.pad, call.record) != 0) {
    CV_LOG(common::kError, "与密码键盘通讯失败");
    return EndCall(call, -8, true, "Y5", "与密码键盘通讯失败");
  }
  call.hint.ShowHint("请在密码键盘上按提示操作");
  return EndAfterConversation(call, RunConversation(call));
}

// The call's state starts empty: the record, configuration, slip path and
// context are all zero bytes until filled below.
int Transaction(CallState& call, records::TransRecord* record) {
  call.caller = record;
  ReadLogLevels();
  CV_LOG(common::kAlways, "begin vek_bankpos");
  std::memcpy(&call.record, record, sizeof call.record);

  int r = InitCfg(call.config, call.slip_path);
  if (r != 0) {
    CV_LOG(common::kError, "读取配置文件pos.ini失败,iRet=[%d]", r);
    return EndCall(call, -1, true, "Y3", "读取配置文件pos.ini失败");
  }
  if (GetTransName(&call.record) != 0) {
    CV_LOG(common::kError, "读取配置文件transtype.ini失败,iRet=[%d]", -1);
    return EndCall(call, -2, true, "Y3", "读取配置文件transtype.ini失败");
  }
  // The caller may fill tratype's three characters without a NUL.
  if (common::FieldText(call.record.tratype, 3) == "992") return DetailList(call);
  call.slip_source = static_cast<SlipSource>(call.config.PrintReportType);

  if (common::TextOf(call.record.trans_name).find("结算") != std::string_view::npos) {
    CV_LOG(common::kDebug, "结算交易");
    call.slip_source = SlipSource::kPad;
    call.settlement = true;
  }
  return PadTransaction(call);
}

// Set while a call of the engine runs in the process. The caller's window
// procedures run in the middle of a call (the conversation dispatches its
// messages), so a second call may come from the same thread as well as
// from another one; it is refused without waiting.
std::atomic_flag g_call_running;

int RunCall(records::TransRecord* record) {
  CallState call;
  // Also when an exception cuts the call short: the host link is released
  // (the port and the window close with the call state), and a quit
  // message that the dispatching took off the caller's queue goes back, so
  // the caller's application still ends when asked.
  struct CallEnd {
    CallState& call;
    ~CallEnd() {
      ReleaseHostLink(call.host);
      if (call.quit_seen) platform::RepostQuit(call.quit_code);
    }
  } end{call};
  return Transaction(call, record);
}

}  // namespace

int CallWithinBarrier(records::TransRecord* record, int (*run)(records::TransRecord*)) {
  try {
    return run(record);
  } catch (...) {
    common::PutText(record->resp_code, "Y5");
    common::PutText(record->resp_chin, "请重打上笔交易结果,确定交易是否成功!");
  }
  try {
    CV_LOG(common::kError, "交易异常中止,iRet=[%d]", kReturnFault);
  } catch (...) {
  }
  return kReturnFault;
}

int BankPos(char* record) {
  if (record == nullptr) return -1;
  auto* caller = reinterpret_cast<records::TransRecord*>(record);
  if (g_call_running.test_and_set(std::memory_order_acquire)) {
    // Only the answer fields of this caller's record: the running call's
    // state, port, files and log are left alone.
    common::PutText(caller->resp_code, "ER");
    common::PutText(caller->resp_chin, "交易正在进行中,请稍候");
    return kReturnCallRunning;
  }
  int ret = CallWithinBarrier(caller, &RunCall);
  g_call_running.clear(std::memory_order_release);
  return ret;
}

}  // namespace carvex
