/*
 * Models the entry dialogs without any control. The constructor picks the caption, notes, fields
 * and starting focus by kind and clears the results that kind fills. KeyPress and KeyDown remap
 * each key and apply the focused field's rules. Enter then either moves focus along the fields or
 * writes the results and closes, while Escape and Cancel blank the results and close. Results go
 * into a caller-owned DialogResults that outlives the dialog, so industry_text carries over
 * between openings.
 */
#include "tillora/dialog.h"

#include <algorithm>

#include "common/text.h"
#include "tillora/amount.h"

namespace tillora {

// Returns the canonical form of a yuan amount. For example, " 012.50 " gives "12.5", "-.5" gives
// "-0.5", "0.00" gives "", and "1a" or "." gives "".
std::string PresetText(const std::string& yuan) {
  std::string s = yuan;
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  size_t point = s.find('.');
  std::string head = s.substr(0, point), tail = point == std::string::npos ? "" : s.substr(point + 1);
  if (head.empty() && tail.empty()) return "";
  for (char c : head + tail) {
    if (c < '0' || c > '9') return "";
  }
  // When head is all zeros, find_first_not_of gives npos, and min clamps it to the size so every
  // zero is erased.
  head.erase(0, std::min(head.find_first_not_of('0'), head.size()));
  while (!tail.empty() && tail.back() == '0') tail.pop_back();
  if (head.empty() && tail.empty()) return "";
  if (head.empty()) head = "0";
  return (negative ? "-" : "") + head + (tail.empty() ? "" : "." + tail);
}

namespace {

DialogField Amount(const char* name, const char* label) {
  DialogField f;
  f.name = name;
  f.label = label;
  f.max_chars = 11;
  f.amount = true;
  return f;
}

DialogField Digits(const char* name, const char* label, int max_chars) {
  DialogField f;
  f.name = name;
  f.label = label;
  f.max_chars = max_chars;
  f.digits = true;
  return f;
}

// Zero-fills on the left or cuts to width: "123" gives "000123" and "1234567" gives "123456".
std::string PadLeft(const std::string& s, size_t width) {
  if (s.size() >= width) return s.substr(0, width);
  return std::string(width - s.size(), '0') + s;
}

}  // namespace

Dialog::Dialog(DialogKind kind, const std::string& preset, int run_mode2, KeyMap map_key, DialogResults* r)
    : kind_(kind), map_key_(std::move(map_key)), results_(r) {
  std::string shown = PresetText(preset);
  switch (kind) {
    case DialogKind::kAmount:
      caption_ = "请输入交易金额";
      notes_ = {"输入完成请按确认键继续"};
      fields_ = {Amount("TxtAmount", "请输入交易金额:")};
      // The amount dialog starts from "0" when there is no preset, so the field always shows an
      // amount.
      fields_[0].text = ShiftAmountText(shown.empty() ? "0" : shown);
      r->amount.clear();
      break;
    case DialogKind::kVoid:
      caption_ = "撤销交易";
      fields_ = {Amount("AmountEdit", "撤销金额:"), Digits("NumEdit", "凭证号:", 6)};
      fields_[0].text = shown;
      r->amount.clear();
      r->voucher.clear();
      // With run_mode2 2, the void dialog starts in the voucher field.
      if (run_mode2 == 2) focus_ = 1;
      break;
    case DialogKind::kRefund:
      caption_ = "退货交易";
      fields_ = {Amount("AmountEdit", "退货金额:"), Digits("RefEdit", "系统参考号(12位):", 12),
                 Digits("DateEdit", "原交易日期(4位):", 4)};
      hint_.clear();
      // A preset refund amount is locked, and the cashier starts in the reference field.
      if (!shown.empty()) {
        fields_[0].text = shown;
        fields_[0].enabled = false;
        focus_ = 1;
      }
      r->amount.clear();
      r->voucher.clear();
      r->old_reference.clear();
      r->old_date.clear();
      break;
    case DialogKind::kLumo:
      caption_ = "Lumo交易";
      fields_ = {Amount("AmountEdit", "金额:"), Digits("lumoCodeEdit", "Lumo串码:", 50)};
      fields_[0].text = shown;
      r->amount.clear();
      r->lumo_code.clear();
      break;
    case DialogKind::kIndustry:
      caption_ = "行业信息输入框";
      notes_ = {"多个行业信息以‘|’分隔,‘#’结束"};
      // The aggregate fills name, label, text, max_chars, amount, digits and enabled in order. The
      // field is therefore enabled, unlimited, takes any character, and starts from the text kept
      // from the last opening.
      fields_ = {DialogField{"edtProfessInfo", "行业信息:", r->industry_text, 0, false, false, true}};
      r->industry_info.clear();
      break;
    case DialogKind::kReprint:
      caption_ = "选择重打签购单";
      notes_ = {"指定重打签购单的流水号", "6位", "输完流水号按确认键打印,按取消键返回", "重打上笔请直接按确认键..."};
      // max_chars 0 puts no limit on typing; the voucher is cut or padded to 6 only on Enter.
      fields_ = {Digits("edtFlowNo", "原凭证号：", 0)};
      r->old_voucher.clear();
      break;
  }
}

void Dialog::SetFocus(int field) {
  // Out-of-range or disabled fields keep the current focus.
  if (field >= 0 && field < static_cast<int>(fields_.size()) && fields_[field].enabled) focus_ = field;
}

void Dialog::AmountKey(DialogField& f, int ch) {
  // Text shorter than two characters restarts from "0.00" before the key applies. A digit is
  // appended only while the text is under 13 characters, and the text is reshifted after every
  // change.
  if (f.text.size() < 2) f.text = "0.00";
  if (ch == kKeyBackspace) {
    f.text.pop_back();
    f.text = ShiftAmountText(f.text);
  } else if (f.text.size() < 13) {
    f.text += static_cast<char>(ch);
    f.text = ShiftAmountText(f.text);
  }
}

int Dialog::KeyPress(int raw) {
  int ch = map_key_ ? map_key_(raw) : raw;
  // Once closed, keys are remapped and returned but change nothing.
  if (closed_) return ch;
  if (ch == kKeyEsc) {
    Escape();
    return ch;
  }
  if (ch == kKeyEnter) {
    Enter();
    return ch;
  }
  DialogField& f = fields_[focus_];
  if (!f.enabled) return ch;
  // In amount and digit fields, 'i' acts as backspace.
  int key = ch == 'i' && (f.amount || f.digits) ? kKeyBackspace : ch;
  bool digit = key >= '0' && key <= '9';
  if (f.amount) {
    if (digit || key == kKeyBackspace) AmountKey(f, key);
  } else if (f.digits) {
    if (key == kKeyBackspace) {
      if (!f.text.empty()) f.text.pop_back();
    } else if (digit && (f.max_chars == 0 || static_cast<int>(f.text.size()) < f.max_chars)) {
      f.text += static_cast<char>(key);
    }
  } else if (key == kKeyBackspace) {
    // Remove the last whole character (one or two GBK bytes).
    size_t last = 0;
    // Steps over two bytes at each lead byte of 0x81 or more, so last ends at the final
    // character's start. For example, "a" followed by one two-byte character gives last 1, and
    // resize(1) leaves "a".
    for (size_t i = 0; i < f.text.size(); i += static_cast<unsigned char>(f.text[i]) >= 0x81 ? 2 : 1) last = i;
    f.text.resize(last);
  } else if (key >= 32 && key <= 255) {
    f.text += static_cast<char>(key);
  }
  return ch;
}

int Dialog::KeyDown(int vk) {
  int code = map_key_ ? map_key_(vk) : vk;
  if (closed_) return code;
  // Delete resets only the amount dialog's field. Enter and Esc act here only when remapping
  // produced them from another key, since unremapped ones arrive through KeyPress.
  if (code == kKeyDelete && kind_ == DialogKind::kAmount) {
    fields_[0].text = "0.00";
  } else if (code != vk && code == kKeyEnter) {
    Enter();
  } else if (code != vk && code == kKeyEsc) {
    Escape();
  }
  return code;
}

void Dialog::Cancel() {
  if (!closed_) Escape();
}

void Dialog::Close(bool completed) {
  closed_ = true;
  completed_ = completed;
  // The refund amount is written on every close, Esc included, with "0" for an empty field. The
  // industry text is kept whether or not the dialog completed.
  if (kind_ == DialogKind::kRefund) {
    const std::string& a = fields_[0].text;
    results_->amount = a.empty() ? "0" : a;
  }
  if (kind_ == DialogKind::kIndustry) results_->industry_text = fields_[0].text;
}

void Dialog::Escape() {
  switch (kind_) {
    // The amount, void and Lumo dialogs leave a single space as the amount after Esc.
    case DialogKind::kAmount: results_->amount = " "; break;
    case DialogKind::kVoid:
      results_->amount = " ";
      results_->voucher.clear();
      break;
    case DialogKind::kRefund:
      results_->old_reference.clear();
      results_->old_date.clear();
      break;
    case DialogKind::kLumo:
      results_->amount = " ";
      results_->lumo_code.clear();
      break;
    case DialogKind::kIndustry: results_->industry_info.clear(); break;
    case DialogKind::kReprint: break;
  }
  Close(false);
}

void Dialog::Enter() {
  const std::string& name = fields_[focus_].name;
  switch (kind_) {
    case DialogKind::kAmount:
      results_->amount = AmountToField(fields_[0].text, 12);
      Close(true);
      break;
    case DialogKind::kVoid:
      if (focus_ == 0) {
        focus_ = 1;
      } else {
        results_->amount = AmountToField(fields_[0].text, 12);
        results_->voucher = PadLeft(fields_[1].text, 6);
        Close(true);
      }
      break;
    case DialogKind::kRefund:
      // Enter in the refund dialog moves on only when the reference has exactly 12 digits. It
      // completes only when the date has exactly 4; otherwise it leaves the dialog as it is.
      if (name == "AmountEdit") {
        focus_ = 1;
      } else if (name == "RefEdit") {
        if (fields_[1].text.size() == 12) focus_ = 2;
      } else if (fields_[2].text.size() == 4) {
        results_->old_reference = fields_[1].text;
        results_->old_date = fields_[2].text;
        Close(true);
      }
      break;
    case DialogKind::kLumo:
      if (focus_ == 0) {
        focus_ = 1;
      } else {
        results_->amount = AmountToField(fields_[0].text, 12);
        results_->lumo_code = fields_[1].text;
        Close(true);
      }
      break;
    case DialogKind::kIndustry:
      results_->industry_info = fields_[0].text;
      Close(true);
      break;
    case DialogKind::kReprint:
      results_->old_voucher = PadLeft(fields_[0].text, 6);
      Close(true);
      break;
  }
}

}  // namespace tillora
