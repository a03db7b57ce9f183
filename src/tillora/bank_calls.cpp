// The bank calls: a menu entry through banktrans, a merged entry of the
// file interface through bankall, the sign-on; and the slip printing
// that follows a success.
#include <cstring>
#include <limits>

#include "records/bank_records.h"
#include "records/pos_ini.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tillora/amount.h"
#include "tillora/core.h"
#include "tillora/file_bytes.h"
#include "tillora/file_interface.h"
#include "tillora/ini_edit.h"
#include "tillora/slip.h"

namespace tillora {

namespace {

// Whether a GBK text contains `part` starting at a character boundary.
bool ContainsGbk(const std::string& text, const std::string& part) {
  for (size_t i = 0; i < text.size(); i += static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1) {
    if (text.compare(i, part.size(), part) == 0) return true;
  }
  return false;
}

// Fen of a yuan text (the refund dialog's amount), through its field.
int64_t FenOf(const std::string& yuan) {
  int64_t v = 0;
  return DigitsValue(AmountToField(common::TrimView(yuan), 12), &v) ? v : INT64_MAX;
}

// Refusal of a dialog's entries.
constexpr const char* kInvalid = "输入无效或者取消交易";

}  // namespace

void Core::PrintCmd() {
  if (settings.print_mode != 1) return;
  std::string path = File("receipt.txt");
  std::string bytes;
  if (!platform::FileExists(path) || !ReadFileBytes(path, &bytes)) {
    Status("签购单文件不存在,请检查");
    return;
  }
  auto parts = SplitSlip(bytes);
  for (size_t i = 0; i < parts.size(); ++i) {
    SlipReport report;
    report.lines = std::move(parts[i]);
    report.left_margin_mm = settings.left_margin_mm;
    report.page_length_mm = settings.report_length_mm;
    report.font_size_pt = settings.font_size;
    screen->PrintSlip(report);
    if (i + 1 < parts.size() && settings.pause_seconds > 0) {
      platform::CurrentClock()->SleepMs(std::min(settings.pause_seconds, 3600) * 1000);
    }
  }
}

bool Core::CallBanktrans() {
  screen->SetNumberEntryReadOnly(true);
  screen->Repaint();
  busy = true;
  int ret = bank->Banktrans(program_dir.c_str(), reinterpret_cast<unsigned char*>(&block));
  busy = false;
  screen->SetNumberEntryReadOnly(false);
  screen->SetFocus(Control::kNumberEntry);
  last_ret_ = ret;
  return ret == 0 && common::FieldText(block.resp_code, sizeof block.resp_code) == "00";
}

void Core::FailureLine(const std::string& entry) {
  std::string code(common::FieldText(block.resp_code, sizeof block.resp_code));
  std::string text = common::Trimmed(common::FieldText(block.resp_text, sizeof block.resp_text));
  Status(entry + "返回:" + code + text + "(" + std::to_string(last_ret_) + ")");
  RefreshMenu(signed_on);
}

bool Core::Refuse(const std::string& text) {
  Status(text);
  screen->Repaint();
  RefreshMenu(signed_on);
  return false;
}

bool Core::RunRefundDialog(const std::string& preset) {
  RunDialog(DialogKind::kRefund, preset);
  int64_t max = 0;
  DigitsValue(ReadTermInf(File(records::kPosIni), "RefundMaxAmt", "0"), &max);
  if (FenOf(dialog.amount) > max) return Refuse("超过最大退货金额");
  if (dialog.old_reference.size() < 12 || dialog.old_date.size() < 4) return Refuse(kInvalid);
  return true;
}

void Core::RunDialog(DialogKind kind, const std::string& preset) {
  Dialog d(
      kind, preset, settings.run_mode2, [this](int code) { return MapKey(code); }, &dialog);
  screen->RunDialog(d);
  if (!d.closed()) d.Cancel();
}

// TransType (or another integer key) of a TransConfig.ini section: at
// least three characters, all digits, within 32 bits. The file is read
// whole, without a bound, as a key lookup reads it.
bool Core::ReadTransType(const std::string& section, const char* key, const char* fallback, int* value,
                         std::string* text) {
  std::string config;
  ReadFileBytes(File("TransConfig.ini"), &config, std::numeric_limits<size_t>::max());
  return TransConfigInt(config, section.c_str(), key, fallback, value, text);
}

void Core::StartBlock(int trans_type) {
  std::memset(&block, 0, sizeof block);
  records::SetTransType(&block, trans_type);
  common::PutText(block.oper, settings.oper);
  common::PutText(block.till, "00000");
  common::PutText(block.resp_code, "ZB");
}

// The dialog of a menu entry's DialogType (none for 0 and unknown types)
// and what the cashier typed into the request block. False when the
// cashier's entry was refused (already said on the status line).
bool Core::FillFromDialog(int dialog_type) {
  switch (dialog_type) {
    case 1: {
      RunDialog(DialogKind::kAmount, "");
      int64_t fen = 0;
      if (common::TrimView(dialog.amount).empty() || !DigitsValue(dialog.amount, &fen) || fen == 0) {
        Refuse("金额无效");
        return false;
      }
      common::SetTextField(block.amount, 12, AmountToField(dialog.amount, 12).substr(0, 12));
      break;
    }
    case 2:
      RunDialog(DialogKind::kVoid, "");
      if (common::TrimView(dialog.amount).empty() || common::TrimView(dialog.voucher).size() != 6) {
        Refuse(kInvalid);
        return false;
      }
      common::SetTextField(block.amount, 12, AmountToField(dialog.amount, 12).substr(0, 12));
      common::SetTextField(block.old_voucher, 6, common::TrimView(dialog.voucher));
      break;
    case 3: {
      if (!RunRefundDialog("")) return false;
      common::SetTextField(block.old_reference, 12, dialog.old_reference);
      common::SetTextField(block.old_date, 4, dialog.old_date);
      common::SetTextField(block.amount, 12, AmountToField(dialog.amount, 12).substr(0, 12));
      break;
    }
    case 4:
      RunDialog(DialogKind::kReprint, "");
      if (dialog.old_voucher.size() < 6) {
        Refuse(kInvalid);
        return false;
      }
      common::SetTextField(block.old_voucher, 6, dialog.old_voucher);
      break;
    case 5:
      RunDialog(DialogKind::kLumo, "");
      if (common::TrimView(dialog.amount).empty() || common::TrimView(dialog.lumo_code).empty()) {
        Refuse(kInvalid);
        return false;
      }
      common::SetTextField(block.amount, 12, AmountToField(dialog.amount, 12).substr(0, 12));
      common::SetTextField(block.lumo_code, 50, common::TrimView(dialog.lumo_code));
      break;
    case 6:
      RunDialog(DialogKind::kIndustry, "");
      if (dialog.industry_info.empty()) {
        Refuse(kInvalid);
        return false;
      }
      break;
    default: break;
  }
  return true;
}

void Core::DoBanktrans(const std::string& entry) {
  Operation operation(this);
  if (settings.run_mode == 1 && entry == names.sign_on) {
    screen->ClearStatus();
    Status("您选择的交易类型:" + entry);
    Status("请输入操作员号！");
    screen->SetOperatorText("");
    screen->SetPasswordText("");
    screen->SetFocus(Control::kOperator);
    LockMenu();
    return;
  }
  LockMenu();
  int trans_type = 0, dialog_type = 0;
  std::string text;
  bool type_ok = ReadTransType(entry, "TransType", "", &trans_type, &text);
  if (text.size() < 3 || !type_ok) {
    screen->ClearStatus();
    Refuse("交易配置错误");
    return;
  }
  std::string dialog_text;
  if (!ReadTransType(entry, "DialogType", "0", &dialog_type, &dialog_text) && !dialog_text.empty()) {
    screen->ClearStatus();
    Refuse("交易配置错误");
    return;
  }
  screen->ClearStatus();
  Status("您选择的交易类型:" + entry);
  screen->Repaint();
  StartBlock(trans_type);

  if (!FillFromDialog(dialog_type)) return;

  if (!CallBanktrans()) {
    NoteOutcome();
    FailureLine(entry);
    return;
  }
  PrintCmd();
  Status(entry + ":交易成功");
  if (entry == names.sign_off || ContainsGbk(entry, "结算")) {
    signed_on = false;
    RefreshMenu(false);
  }
  if (entry == names.sign_on) {
    signed_on = true;
    RefreshMenu(true);
  }
  if (settings.run_mode == 2) WriteResponseFile(kResultResponse);
  ApplyCloseRule(CloseEvent::kSuccess);
  RefreshMenu(signed_on);
}

namespace {

enum class BankallKind { kSale, kVoid, kRefund, kNone };

// The kind of a merged entry and its transaction code.
BankallKind KindOf(const std::string& entry, const TransNames& names, const char** code) {
  if (IsSaleName(entry, names)) return *code = "000", BankallKind::kSale;
  if (IsVoidName(entry, names)) return *code = "001", BankallKind::kVoid;
  if (IsRefundName(entry, names)) return *code = "002", BankallKind::kRefund;
  return BankallKind::kNone;
}

// The response's fields into the block, where the status box and the
// response file read them (each copy stops at a NUL).
void CopyResponse(const records::BankResponse& resp, const records::BankRequest& req, records::TransBlock* b) {
  auto copy = [](char* dst, size_t width, const char* src) {
    common::SetTextField(dst, width, common::FieldText(src, width));
  };
  copy(b->resp_code, 2, resp.resp_code);
  copy(b->card_no, 19, resp.card_no);
  copy(b->bank_code, 4, resp.bank_code);
  copy(b->mer_id, 15, resp.mer_id);
  copy(b->ter_id, 8, resp.ter_id);
  copy(b->batch_no, 6, resp.batch_no);
  copy(b->trace_no, 6, resp.trace_no);
  copy(b->reference, 12, resp.refdata);
  copy(b->date, 4, resp.txndate);
  copy(b->time, 6, resp.txntime);
  copy(b->settle_date, 4, resp.settle_date);
  copy(b->auth_code, 6, resp.authcode);
  copy(b->resp_text, 40, resp.resp_chin);
  copy(b->lumo_code, 50, req.lumoCode);
  copy(b->y_amount, 12, resp.Y_amount);
  copy(b->yh_amount, 12, resp.YH_amount);
}

}  // namespace

// The request's own fields of a bankall request: till, operator, code, tail.
void Core::StartBankRequest(const char* code, records::BankRequest* req) {
  std::memset(req, ' ', sizeof *req);
  common::SetBlankBytes(req->posid, 8, request.substr(kReqTill, 8));
  common::SetBlankBytes(req->operid, 8, request.substr(kReqOper, 8));
  common::SetBlankBytes(req->trans, 3, code);
  common::SetBlankBytes(req->lrc, 3, request.substr(kReqTail, kReqTailLen));
}

// The void's or refund's dialog into the request, preset with the request
// amount; the amount sent in `amount`. False when the cashier's entry was
// refused (already said on the status line).
bool Core::FillBankallDialog(bool refund, records::BankRequest* req, std::string* amount) {
  std::string preset = FieldToAmount(*amount, 12);
  if (!refund) {
    RunDialog(DialogKind::kVoid, preset);
    if (common::TrimView(dialog.amount).empty() || dialog.voucher.size() != 6) return Refuse(kInvalid);
    common::SetBlankBytes(req->old_trace, 6, dialog.voucher);
    common::SetTextField(block.old_voucher, 6, dialog.voucher);
  } else {
    if (!RunRefundDialog(preset)) return false;
    char year[8];
    std::snprintf(year, sizeof year, "%04d", platform::CurrentClock()->Now().year % 10000);
    common::SetBlankBytes(req->old_date, 8, std::string(year) + dialog.old_date.substr(0, 4));
    common::SetBlankBytes(req->old_reference, 12, dialog.old_reference);
  }
  *amount = AmountToField(dialog.amount, 12).substr(0, 12);
  return true;
}

// The call step around bankall; the response into the block. True on
// success.
bool Core::CallBankall(const records::BankRequest& req) {
  records::BankResponse resp;
  std::memset(&resp, 0, sizeof resp);
  screen->SetNumberEntryReadOnly(true);
  screen->Repaint();
  busy = true;
  last_ret_ = bank->Bankall(reinterpret_cast<const char*>(&req), reinterpret_cast<char*>(&resp));
  busy = false;
  screen->SetNumberEntryReadOnly(false);
  screen->SetFocus(Control::kNumberEntry);
  CopyResponse(resp, req, &block);
  return last_ret_ == 0 && common::FieldText(block.resp_code, sizeof block.resp_code) == "00";
}

// What follows a successful sale, void or refund: the slip, the status,
// the result response, the close rule.
void Core::FinishApproved(const std::string& entry) {
  PrintCmd();
  Status(entry + ":交易成功");
  if (settings.run_mode == 2) WriteResponseFile(kResultResponse);
  ApplyCloseRule(CloseEvent::kSuccess);
  RefreshMenu(signed_on);
}

void Core::DoBankall(const std::string& entry) {
  Operation operation(this);
  LockMenu();
  const char* code = nullptr;
  BankallKind kind = KindOf(entry, names, &code);
  if (kind == BankallKind::kNone) {
    Refuse("未知错误");
    return;
  }
  records::BankRequest req;
  StartBankRequest(code, &req);
  std::string amount = request.substr(kReqAmount, kReqAmountLen);
  if (kind != BankallKind::kSale && !FillBankallDialog(kind == BankallKind::kRefund, &req, &amount)) return;
  common::SetBlankBytes(req.amount, 12, amount);
  common::SetTextField(block.amount, 12, amount);
  if (!CallBankall(req)) {
    NoteOutcome();
    FailureLine(entry);
    return;
  }
  FinishApproved(entry);
}

void Core::DoSignOn() {
  Operation operation(this);
  LockMenu();
  const std::string& entry = names.sign_on;
  int trans_type = 0;
  std::string text;
  bool type_ok = ReadTransType(entry, "TransType", "1000", &trans_type, &text);
  if (text == "1000") {
    Status("签到交易未配置，请联系Vekora技术支持！");
    return;
  }
  if (!type_ok || text.size() < 3) {
    Refuse("交易配置错误");
    return;
  }
  StartBlock(trans_type);
  if (!CallBanktrans()) {
    FailureLine(entry);
    return;
  }
  Status(entry + ":交易成功");
  signed_on = true;
  RefreshMenu(true);
  ApplyCloseRule(CloseEvent::kSuccess);
  RefreshMenu(signed_on);
}

}  // namespace tillora
