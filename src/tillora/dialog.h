// The entry dialogs as models: their fields, key rules and results. A
// screen shows a Dialog, forwards the cashier's keys to it and redraws
// its fields after each key, until closed(). The edit controls never
// take keys themselves: the model holds every field's text.
#ifndef VEK_TILLORA_DIALOG_H_
#define VEK_TILLORA_DIALOG_H_

#include <functional>
#include <string>
#include <vector>

namespace tillora {

enum class DialogKind {
  kAmount,    // TAmountDlg "请输入交易金额"
  kVoid,      // TOKRightDlg1 "撤销交易"
  kRefund,    // TOKRightDlg2 "退货交易"
  kLumo,      // TlumoSaleDlg "Lumo交易"
  kIndustry,  // TprofessInfoDlg "行业信息输入框"
  kReprint,   // TfrmSelPrintType "选择重打签购单"
};

struct DialogField {
  std::string name;   // component name, e.g. "AmountEdit"
  std::string label;  // its label
  std::string text;
  int max_chars = 0;    // typing limit of the edit (0: none)
  bool amount = false;  // amount key rules
  bool digits = false;  // digit key rules (otherwise any character)
  bool enabled = true;
};

// What the dialogs hand back (the program's dlgAmount, dlgVoucher,
// dlgLumoCode, dlgIndustryInfo, and the refund and reprint texts that go
// into the TransBlock).
struct DialogResults {
  std::string amount;         // dlgAmount
  std::string voucher;        // dlgVoucher
  std::string lumo_code;      // dlgLumoCode
  std::string industry_info;  // dlgIndustryInfo
  std::string old_reference;  // refund dialog, 12 characters
  std::string old_date;       // refund dialog, MMDD
  std::string old_voucher;    // reprint dialog, 6 characters
  // The industry dialog's field: the dialog lives as long as the program,
  // so its text stays from one opening to the next.
  std::string industry_text;
};

// Key codes the dialogs act on (after key remapping).
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyDelete = 46;  // virtual-key code, key-down only

class Dialog {
 public:
  using KeyMap = std::function<int(int)>;

  // Opens a dialog: clears the results it owns, sets its fields and focus.
  // `preset` is the preset amount as yuan text ("12.50"; empty or zero:
  // none) of the amount, void, refund and Lumo dialogs; `run_mode2` decides where the void dialog's
  // focus starts. `map_key` is applied to every key.
  Dialog(DialogKind kind, const std::string& preset, int run_mode2, KeyMap map_key, DialogResults* results);

  DialogKind kind() const { return kind_; }
  const std::string& caption() const { return caption_; }
  // Further fixed labels of the dialog.
  const std::vector<std::string>& notes() const { return notes_; }
  // The refund dialog's hint label (emptied on opening).
  const std::string& hint() const { return hint_; }
  const std::vector<DialogField>& fields() const { return fields_; }
  int focus() const { return focus_; }
  bool closed() const { return closed_; }
  bool completed() const { return completed_; }  // closed by its final Enter

  // A character typed into the focused field (Enter 13, Esc 27, backspace 8
  // included). Returns the code after remapping.
  int KeyPress(int ch);
  // A key-down with its virtual-key code: Delete empties an amount field to
  // "0.00"; a key that remapping turns into Enter or Esc acts as one.
  // Returns the code after remapping.
  int KeyDown(int vk);
  // The cashier moved the focus (mouse or Tab); disabled fields refuse it.
  void SetFocus(int field);
  // Closed by other means than Esc: the same as Esc.
  void Cancel();

 private:
  void Enter();
  void Escape();
  void Close(bool completed);
  void AmountKey(DialogField& f, int ch);

  DialogKind kind_;
  std::string caption_;
  std::vector<std::string> notes_;
  std::string hint_;
  std::vector<DialogField> fields_;
  int focus_ = 0;
  bool closed_ = false;
  bool completed_ = false;
  KeyMap map_key_;
  DialogResults* results_;
};

// The plain decimal text of a yuan amount ("12.50" shows as 12.5); empty
// when it is zero or no number.
std::string PresetText(const std::string& yuan);

}  // namespace tillora

#endif  // VEK_TILLORA_DIALOG_H_
