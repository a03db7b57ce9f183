// The end of an approved transaction (result data, journal, sign slip,
// printing, the record filled from the context) and the recovery rule for
// a pad that stopped answering after it may have approved.
#include <cstring>
#include <string>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/host_call.h"
#include "carvex/journal.h"
#include "carvex/printcom_port.h"
#include "carvex/template_slip.h"
#include "carvex/wpinpad.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace carvex {

namespace {

const char kSlipFailed[] = "交易成功,但取打印签购单失败,请重打";
const char kPrintFailed[] = "交易成功,但取打印失败";
const char kDone[] = "交易成功";

// Money moved: the amount is twelve characters and not all zeros.
bool IsFinancial(const TransContext& context) {
  const char* a = context.resF004;
  if (std::memchr(a, '\0', 12) != nullptr) return false;
  return std::memcmp(a, "000000000000", 12) != 0;
}

// Without the result data the approved sale would come back with an
// amount of zero and stay out of the journal: the amount the pad was asked
// to take stands in for it.
void KeepRequestedAmount(const records::TransRecord& request, TransContext& context) {
  if (IsFinancial(context)) return;
  const char* a = request.amount;
  for (int i = 0; i < 12; ++i) {
    if (a[i] < '0' || a[i] > '9') return;
  }
  std::memcpy(context.resF004, a, 12);
  CV_LOG(common::kError, "未取得998结果数据,金额取交易请求金额[%.12s]", a);
}

// The digits of an amount text without leading zeros ("0" for none or
// zero) into `digits`; false when it holds anything but digits.
bool AmountDigits(std::string_view text, std::string* digits) {
  text = common::TrimView(text);
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const size_t first = text.find_first_not_of('0');
  *digits = first == std::string_view::npos ? "0" : std::string(text.substr(first));
  return true;
}

// Whether the pad's 998 answer after a silence is this call's transaction:
// the amount asked for, and not the journal's last record once more (a pad
// may answer with the transaction it completed before). The field that
// does not match is logged.
bool ConfirmsThisCall(const records::TransRecord& request, const TransContext& context) {
  const std::string_view answered = common::FieldText(context.resF004, 12);
  std::string answered_digits, asked_digits;
  if (answered.empty() || !AmountDigits(answered, &answered_digits) ||
      !AmountDigits(common::FieldText(request.amount, 12), &asked_digits) || answered_digits != asked_digits) {
    CV_LOG(common::kError, "键盘确认的交易金额[%.12s]与交易请求金额[%.12s]不符,不认定成功", context.resF004,
           request.amount);
    return false;
  }
  uint8_t last[kJournalRecordSize];
  if (LastJournalRecord(last) && std::memcmp(last + kJournalTraceAt, context.resF011, 6) == 0 &&
      std::memcmp(last + kJournalDateAt, context.resF013, 4) == 0) {
    CV_LOG(common::kError, "键盘确认的交易凭证号[%.6s]日期[%.4s]与上笔流水相同,不认定成功", context.resF011,
           context.resF013);
    return false;
  }
  return true;
}

// A slip file an earlier call left must never be printed or handed out as
// this call's: it goes before this call's slip is made. False when it
// could not be removed (this call then has no slip).
bool ClearOldSlip(const char* slip_path) {
  if (!platform::FileExists(slip_path) || platform::RemoveFile(slip_path)) return true;
  CV_LOG(common::kError, "删除上笔签购单文件[%s]失败", slip_path);
  return false;
}

void Reopen(PadLink& pad) { ReopenPinpadPort(pad.port, pad.settings.port, pad.settings.band, pad.settings.xor_code); }

void Pause(int ms) { platform::CurrentClock()->SleepMs(ms); }

// Both slip fetches failed for a management transaction, or a settlement.
int EarlyEnd(CallState& call) { return EndCall(call, 0, false, "00", kSlipFailed); }

// Fetches the pad's slip into `slip_path`, once more after a pause and a
// reopened port (logged at `log_level` with `second_try_text`). 0 when the
// first fetch succeeded, 1 when the second did, else the second's result.
int FetchSlipTwice(PadLink& pad, const TerminalConfig& config, const TransContext& context, const char* slip_path,
                   int log_level, const char* second_try_text) {
  if (FetchPinpadSlip(pad, config, context, slip_path) >= 0) return 0;
  Pause(1000);
  CV_LOG(log_level, "%s", second_try_text);
  Reopen(pad);
  const int r = FetchPinpadSlip(pad, config, context, slip_path);
  return r < 0 ? r : 1;
}

// The response text the completion sets, if any.
struct ResultText {
  std::string text;
  bool set = false;
  void Set(const char* t) {
    text = t;
    set = true;
  }
};

// The slip from the template; `announce` tells the cashier when it worked.
void TemplateSlip(const TransContext& context, const TerminalConfig& config, const char* slip_path, ResultText* text,
                  bool announce) {
  if (BuildTemplateSlip(context, config, slip_path) < 0) {
    CV_LOG(common::kError, "自定义签购单打印失败");
    text->Set(kSlipFailed);
  } else if (announce) {
    text->Set(kDone);
    CV_LOG(common::kAlways, "交易成功");
  }
}

// The completion's first step: the pad is told the host approved.
void BeginCompletion(CallState& call) {
  call.hint.ShowHint("交易处理中......");
  common::SetTextField(call.record.resp_code, 2, "00");
  CopyRecordToContext(call.record, call.context);
  // The caller's fields may fill their width without a NUL.
  CV_LOG(common::kDebug, "resF999[%15.15s][%15.15s]", call.record.posid, call.record.operid);
  CV_LOG(common::kDebug, "交易类型tratype[%.3s],交易流水号seq[%s]", call.record.tratype, call.seq);
  PinpadLinkTest(call.pad.port, call.pad.settings);
}

// The host's reply carried the slip data: a transaction that moved money is
// journaled and its slip made from the template, any other takes the pad's
// slip (none when `slip_cleared` is false: an earlier slip file is still
// there). False when the pad's slip could not be had (the call ends early).
bool HostReplySlip(PadLink& pad, const TerminalConfig& config, const TransContext& context, const char* slip_path,
                   bool slip_cleared, ResultText* text) {
  if (IsFinancial(context)) {
    CV_LOG(common::kAlways, "金融类交易需要写流水");
    WriteTradeLog(context);
    if (!slip_cleared) return true;
    CV_LOG(common::kDebug, "RDX解析报文生成签购单");
    TemplateSlip(context, config, slip_path, text, false);
    return true;
  }
  if (!slip_cleared) return true;
  CV_LOG(common::kAlways, "管理类交易从994指令取签购单");
  const int r = FetchSlipTwice(pad, config, context, slip_path, common::kDebug, "取签购单失败，进行二次取签购单");
  if (r < 0) return false;
  if (r == 1) text->Set(kDone);
  return true;
}

// The pad's result data (998), asked again after a pause when the pad did
// not answer. A 998 the pad refuses carries a response code of its own; the
// sale was approved by the final ACK, and that is what the caller gets.
void TakePadResult(PadLink& pad, TerminalConfig& config, TransContext& context, records::TransRecord& record,
                   const char* seq) {
  CV_LOG(common::kAlways, "发送998指令");
  char approved_code[sizeof context.resF039];
  std::memcpy(approved_code, context.resF039, sizeof approved_code);
  const records::TransRecord approved_texts = record;
  int r = getInformation_998(pad, config, context, record, seq);
  if (r == 1) {
    CV_LOG(common::kError, "取998参数错误,iRet=[%d]", r);
  } else if (r != 0) {
    CV_LOG(common::kError, "接收串口数据失败,iRet=[%d]", r);
    // The pad approved a moment ago: a pad that was briefly away gets a
    // second chance, as the slip fetch does.
    Pause(1000);
    CV_LOG(common::kAlways, "取998参数失败,重新打开串口,再次发送998指令");
    Reopen(pad);
    r = getInformation_998(pad, config, context, record, seq);
    if (r != 0) CV_LOG(common::kError, "第二次取998参数失败,iRet=[%d]", r);
  }
  if (r == 1) {
    std::memcpy(context.resF039, approved_code, sizeof approved_code);
    std::memcpy(record.resp_code, approved_texts.resp_code, sizeof record.resp_code);
    std::memcpy(record.resp_chin, approved_texts.resp_chin, sizeof record.resp_chin);
  }
  if (r != 0) KeepRequestedAmount(record, context);
}

// Journals a transaction that moved money; returns where its slip comes
// from, `source` unless a transaction that moved none would take the
// template's (it takes the pad's). Sets *management: moved none, or a
// settlement.
SlipSource JournalApproved(const TransContext& context, SlipSource source, bool settlement, bool* management) {
  if (IsFinancial(context)) {
    CV_LOG(common::kAlways, "金融交易写流水文件");
    WriteTradeLog(context);
    *management = settlement;
    return source;
  }
  CV_LOG(common::kAlways, "管理类交易不写流水文件");
  *management = true;
  return source == SlipSource::kTemplate ? SlipSource::kPad : source;
}

// The pad's slip; when the pad cannot give it, the template's, except for
// a management transaction (false: the call ends early).
bool PadSlip(PadLink& pad, const TerminalConfig& config, const TransContext& context, const char* slip_path,
             bool management, ResultText* text) {
  CV_LOG(common::kAlways, "发送994指令");
  const int r =
      FetchSlipTwice(pad, config, context, slip_path, common::kAlways, "取签购单失败,进行二次取签购单,发送994指令");
  if (r >= 0) {
    if (r == 1) text->Set(kDone);
    return true;
  }
  if (management) return false;
  CV_LOG(common::kAlways, "后台取签购单失败，采用自定义签购单打印");
  TemplateSlip(context, config, slip_path, text, true);
  return true;
}

// The slip of `source`. False when the call ends early.
bool ObtainSlip(CallState& call, SlipSource source, ResultText* text) {
  switch (source) {
    case SlipSource::kPad: return PadSlip(call.pad, call.config, call.context, call.slip_path, call.management, text);
    case SlipSource::kTemplate:
      CV_LOG(common::kAlways, "自定义签购单打印");
      TemplateSlip(call.context, call.config, call.slip_path, text, false);
      return true;
    case SlipSource::kNone: CV_LOG(common::kAlways, "ZENTRIX打印，994指令不执行"); return true;
    default: return true;
  }
}

// The slip file on the till's printer, or the slip printed by the pad.
void PrintSlip(PadLink& pad, const TerminalConfig& config, const TransContext& context, const char* slip_path,
               ResultText* text) {
  CV_LOG(common::kAlways, "开始控制打印,gsTerminf.icompos=[%d]", config.printMode);
  if (config.printMode == 1 && platform::FileExists(slip_path)) {
    CV_LOG(common::kDebug, "gsTerminf.icompos=[%d]", config.printMode);
    int printed = Vek_PrintReceipt(slip_path, config.printMode, config.rdxPrintMode);
    CV_LOG(common::kDebug, "Vek_PrintReceipt iRet=[%d]", printed);
  }
  if (config.printMode == 2) {
    CV_LOG(common::kAlways, "发送991指令打印签购单");
    if (SendPrint991(pad, context) != 0) text->Set(kPrintFailed);
  }
}

// The caller's record from the context, with the completion's text.
int FinishApproved(CallState& call, const ResultText& text) {
  CV_LOG(common::kAlways, "开始处理返回数据");
  FillApprovedResult(call.context, call.config, &call.record);
  if (text.set) common::SetTextField(call.record.resp_chin, 40, text.text);
  CV_LOG(common::kDebug, "F39=[%.2s],F04[%.12s]", call.context.resF039, call.context.resF004);
  int ret = EndCall(call, 0, false, nullptr, nullptr);
  CV_LOG(common::kAlways, "end vek_bankpos\n\n\n");
  return ret;
}

}  // namespace

// The completion: the result taken (from the host's reply or the pad's
// 998), the journal, the slip, its printing, and the record filled.
int ApprovalCompletion(CallState& call) {
  BeginCompletion(call);
  // The settlement is done: the period's journal goes aside now, before
  // this call's own record, if any, starts the next period.
  if (call.settlement) ArchiveJournal();
  ResultText text;
  const bool slip_cleared = ClearOldSlip(call.slip_path);
  if (!slip_cleared) text.Set(kSlipFailed);
  char tratype[4];
  std::memcpy(tratype, call.record.tratype, sizeof tratype);
  if (call.slip_source == SlipSource::kHostReply) {
    // The record keeps tratype and the text of the final ACK.
    if (!HostReplySlip(call.pad, call.config, call.context, call.slip_path, slip_cleared, &text)) {
      return EarlyEnd(call);
    }
  } else {
    TakePadResult(call.pad, call.config, call.context, call.record, call.seq);
    CV_LOG(common::kDebug, "gsTerminf.PrintReportType=[%d],gsCommdata.resF004=[%.12s]",
           static_cast<int>(call.slip_source), call.context.resF004);
    const SlipSource source = JournalApproved(call.context, call.slip_source, call.settlement, &call.management);
    Reopen(call.pad);
    std::memset(&call.record, 0, sizeof call.record);
    const bool slip = !slip_cleared || ObtainSlip(call, source, &text);
    std::memcpy(call.record.tratype, tratype, sizeof tratype);
    if (!slip) return EarlyEnd(call);
  }
  // The file an earlier call left is not printed for this one; the pad
  // still prints its own slip of this transaction.
  if (slip_cleared || call.config.printMode != 1) {
    PrintSlip(call.pad, call.config, call.context, call.slip_path, &text);
  }
  return FinishApproved(call, text);
}

int RecoveryRule(CallState& call) {
  CopyRecordToContext(call.record, call.context);
  Pause(2000);
  int r = getInformation_998(call.pad, call.config, call.context, call.record, call.seq);
  if (r == 0 && ConfirmsThisCall(call.record, call.context)) {
    CV_LOG(common::kError, "接收串口数据失败,经过键盘确认,认定成功并打单");
    if (call.settlement) ArchiveJournal();
    WriteTradeLog(call.context);
    // The slip is not printed here, but the till may print the file later:
    // it must not be an earlier sale's.
    if (ClearOldSlip(call.slip_path)) BuildTemplateSlip(call.context, call.config, call.slip_path);
    char tratype[4];
    std::memcpy(tratype, call.record.tratype, sizeof tratype);
    std::memset(&call.record, 0, sizeof call.record);
    std::memcpy(call.record.tratype, tratype, sizeof tratype);
    common::SetTextField(call.record.resp_code, 2, "00");
    FillConfirmedResult(call.context, &call.record);
    return EndCall(call, 0, false, nullptr, nullptr);
  }
  // A pad that refuses the 998, or answers with another transaction, has
  // not said whether it approved this one: the cashier must check the last
  // transaction, as for no answer.
  if (r == 1) CV_LOG(common::kError, "取998参数错误,iRet=[%d]", r);
  return UnconfirmedEnd(call);
}

int UnconfirmedEnd(CallState& call) {
  const char* text = "请重打上笔交易结果,确定交易是否成功!";
  CV_LOG(common::kError, "%s", text);
  SetCallResult(call.record, true, "Y5", text);
  call.hint.SetCaption("异常提示");
  call.hint.ShowHint("串口通讯失败,请重打上笔交易比对,确定交易是否成功!!");
  // As EndCall, but the window stays a second after the record went back.
  HandBack(call);
  Pause(1000);
  call.hint.Destroy();
  return -10;
}

}  // namespace carvex
