#include "tillora/win/dialog_form.h"

#include <algorithm>

#include "tillora/win/control_ids.h"
#include "tillora/win/fonts.h"
#include "tillora/win/gbk.h"

namespace tillora::win {

namespace {

const wchar_t kDialogClass[] = L"TillwinDialog";
constexpr int kMargin = 14;
constexpr int kRow = 34;
constexpr int kEditHeight = 26;
constexpr int kFontPx = 16;

int TextWidth(HDC dc, const std::string& text) {
  std::wstring w = Wide(text);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
  return size.cx;
}

int EditWidth(const tillora::DialogField& f) {
  if (f.amount) return 170;
  if (f.max_chars == 0 || f.max_chars > 20) return 320;
  return std::max(90, f.max_chars * 11 + 16);
}

}  // namespace

bool DialogForm::Build(HWND owner) {
  const auto& fields = dialog_.fields();
  const auto& notes = dialog_.notes();
  bool topmost = dialog_.kind() != tillora::DialogKind::kIndustry;
  // The reprint dialog's first note heads the dialog and its unit note
  // ("6位") stands right of the field; every other note is a line below.
  bool reprint = dialog_.kind() == tillora::DialogKind::kReprint;
  int heading = reprint && !notes.empty() ? 0 : -1;
  int unit = -1;
  if (reprint) {
    for (size_t i = 0; i < notes.size(); ++i) {
      if (notes[i].size() <= 4) unit = static_cast<int>(i);
    }
  }

  // Measure the labels and notes with the dialog's font.
  HFONT font = Keep(MakeFontPx("宋体", kFontPx, false));
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  int label_w = 0;
  for (const auto& f : fields) label_w = std::max(label_w, TextWidth(dc, f.label));
  int notes_w = TextWidth(dc, dialog_.hint());
  for (const auto& n : notes) notes_w = std::max(notes_w, TextWidth(dc, n));
  int unit_w = unit >= 0 ? TextWidth(dc, notes[static_cast<size_t>(unit)]) + 12 : 0;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  label_w += 8;
  int edit_w = 0;
  for (const auto& f : fields) edit_w = std::max(edit_w, unit >= 0 ? 110 : EditWidth(f));
  bool has_hint = dialog_.kind() == tillora::DialogKind::kRefund;
  int width = kMargin * 2 + std::max(label_w + edit_w + unit_w, notes_w);
  int rows =
      static_cast<int>(fields.size()) + static_cast<int>(notes.size()) + (has_hint ? 1 : 0) - (unit >= 0 ? 1 : 0);
  int height = kMargin * 2 + rows * kRow;

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  DWORD ex_style = WS_EX_DLGMODALFRAME | (topmost ? WS_EX_TOPMOST : 0);
  if (!CreateForm(kDialogClass, dialog_.caption(), style, ex_style, width, height, owner)) return false;

  int y = kMargin;
  auto note_line = [&](size_t i) {
    HWND note =
        AddLabel(hwnd(), kIdNote0 + static_cast<int>(i), kMargin, y + 6, width - 2 * kMargin, kRow - 8, notes[i]);
    SetFont(note, font);
    y += kRow;
  };
  if (heading >= 0) note_line(static_cast<size_t>(heading));
  std::vector<HWND> order;
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    int id = kIdField0 + static_cast<int>(i);
    int w = unit >= 0 ? 110 : EditWidth(f);
    LabelledEdit le = AddLabelledEdit(hwnd(), id, f.label, kMargin, y, label_w, w, kEditHeight, 0, false);
    SetFont(le.label, font);
    SetFont(le.edit, font);
    if (unit >= 0 && i == 0) {
      HWND note = AddLabel(hwnd(), kIdNote0 + unit, kMargin + label_w + w + 8, y + 4, unit_w, kRow - 8,
                           notes[static_cast<size_t>(unit)]);
      SetFont(note, font);
    }
    edits_.push_back(le.edit);
    order.push_back(le.edit);
    y += kRow;
  }
  if (has_hint) {
    hint_ = AddLabel(hwnd(), kIdHint, kMargin, y + 4, width - 2 * kMargin, kRow - 8, dialog_.hint());
    SetFont(hint_, font);
    y += kRow;
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    if (static_cast<int>(i) != heading && static_cast<int>(i) != unit) note_line(i);
  }
  SetTabOrder(order);
  CenterOnScreen();
  return true;
}

void DialogForm::Run(HWND owner) {
  if (!Build(owner)) {
    dialog_.Cancel();
    return;
  }
  Sync();
  ShowModal(owner);
  // Left without the model closing it (the program is quitting): as Esc.
  if (!dialog_.closed()) dialog_.Cancel();
}

int DialogForm::FieldOf(HWND control) const {
  auto it = std::find(edits_.begin(), edits_.end(), control);
  return it == edits_.end() ? -1 : static_cast<int>(it - edits_.begin());
}

void DialogForm::Sync() {
  if (hwnd() == nullptr) return;
  syncing_ = true;
  const auto& fields = dialog_.fields();
  for (size_t i = 0; i < fields.size() && i < edits_.size(); ++i) {
    if (GetText(edits_[i]) != fields[i].text) {
      SetText(edits_[i], fields[i].text);
      int n = GetWindowTextLengthW(edits_[i]);
      SendMessageW(edits_[i], EM_SETSEL, static_cast<WPARAM>(n), n);
    }
    EnableWindow(edits_[i], fields[i].enabled ? TRUE : FALSE);
  }
  if (hint_ != nullptr && GetText(hint_) != dialog_.hint()) SetText(hint_, dialog_.hint());
  int focus = dialog_.focus();
  if (focus >= 0 && focus < static_cast<int>(edits_.size()) && GetFocus() != edits_[static_cast<size_t>(focus)]) {
    HWND edit = edits_[static_cast<size_t>(focus)];
    ::SetFocus(edit);
    // The dialog's model appends each key to the field's text: the caret
    // stands at the end, nothing selected, so the field shows what a key
    // will do.
    int n = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(n), n);
  }
  syncing_ = false;
  if (dialog_.closed()) EndModal(dialog_.completed() ? IDOK : IDCANCEL);
}

bool DialogForm::OnKeyDown(HWND, WPARAM& key) {
  if (key == VK_TAB) {
    // Tab moves through the enabled fields as the model allows.
    const auto& fields = dialog_.fields();
    int n = static_cast<int>(fields.size());
    bool back = GetKeyState(VK_SHIFT) < 0;
    for (int step = 1; step < n; ++step) {
      int next = ((dialog_.focus() + (back ? -step : step)) % n + n) % n;
      if (fields[static_cast<size_t>(next)].enabled) {
        dialog_.SetFocus(next);
        break;
      }
    }
    Sync();
    return false;
  }
  dialog_.KeyDown(static_cast<int>(key));
  Sync();
  // The model holds the texts: the edit takes no deleting key itself;
  // moving keys (arrows, Home, End) still move its caret.
  return key != VK_DELETE && key != VK_BACK;
}

bool DialogForm::OnKeyPress(HWND, WPARAM& key) {
  dialog_.KeyPress(static_cast<int>(key));
  Sync();
  return false;
}

void DialogForm::OnCommand(int, HWND control, int code) {
  // A field focused by the mouse: the model decides whether it may be.
  if (code != EN_SETFOCUS || syncing_) return;
  int field = FieldOf(control);
  if (field < 0 || field == dialog_.focus()) return;
  dialog_.SetFocus(field);
  Sync();
}

void DialogForm::OnClose() {
  dialog_.Cancel();
  Sync();
  if (modal()) EndModal(IDCANCEL);
}

}  // namespace tillora::win
