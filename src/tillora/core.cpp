// The core's main-window sequences: create, show, destroy, the close rules, the
// focus watch, keys and the menu's events.
#include <algorithm>

#include "common/ini.h"
#include "platform/files.h"
#include "records/pos_ini.h"
#include "tillora/amount.h"
#include "tillora/core.h"
#include "tillora/file_bytes.h"
#include "tillora/file_interface.h"
#include "tillora/ini_edit.h"
#include "tillora/keymap.h"

namespace tillora {

// The close button closes under every mode. Otherwise mode 1 closes, mode 2 hides, and mode 3
// closes only on Esc and stays for any other event. Any other mode, 0 included, stays: for
// example, focus loss under mode 3 gives kStay.
CloseAction CloseRule(CloseEvent event, int close_mode) {
  if (event == CloseEvent::kCloseButton) return CloseAction::kClose;
  switch (close_mode) {
    case 1: return CloseAction::kClose;
    case 2: return CloseAction::kHide;
    case 3: return event == CloseEvent::kEsc ? CloseAction::kClose : CloseAction::kStay;
    default: return CloseAction::kStay;
  }
}

// Only Esc, focus loss and the hot key count as giving up a sale. Success and the close button
// never make ApplyCloseRule write the cancel response.
bool CloseEventCancels(CloseEvent event) {
  return event == CloseEvent::kEsc || event == CloseEvent::kFocusLoss || event == CloseEvent::kHotKey;
}

Core::Core(Screen* s, BankLibrary* b, const std::string& dir) : screen(s), bank(b), program_dir(dir) {}

std::string Core::File(const char* name) const { return platform::JoinPath(program_dir, name); }

// Hands the path of key.Ini in the program folder, with the code, to the free function MapKey,
// which does the remapping.
int Core::MapKey(int code) const { return tillora::MapKey(File("key.Ini"), code); }

void Core::Status(const std::string& line) { screen->AddStatus(line); }

void Core::WriteTermFlag(const char* word) { WriteFileBytes(File("termflag"), std::string(word) + "\r\n"); }

// InterfacePath reads vekconfig.ini on each call, so a changed response path is seen on the next
// check.
bool Core::ResponseExists() const { return platform::FileExists(InterfacePath(program_dir, 2)); }

// closing is set before the screen closes so that RunHeldShow, run when an Operation ends, drops
// any show held meanwhile.
void Core::CloseWindow() {
  closing = true;
  screen->Close();
}

// Removes the card's track data and its lengths from track.ini and resets the dialog amount to
// "0", so nothing of the last card or amount stays for the next show.
void Core::ClearTrack() {
  std::string track = File("track.ini");
  DeleteIniKey(track, "TRACK", "Track2Data");
  DeleteIniKey(track, "TRACK", "Track3Data");
  DeleteIniKey(track, "TRACE", "lnTrk2Len");
  DeleteIniKey(track, "TRACE", "lnTrk3Len");
  dialog.amount = "0";
}

void Core::HideWindow() {
  ClearTrack();
  hidden = true;
  screen->Hide();
}

// In run mode 2 a cancelling event writes the cancel response only while the till has no answer:
// an approval is held unwritten, or no response file exists. Hide is skipped when already hidden,
// so ClearTrack is not repeated.
void Core::ApplyCloseRule(CloseEvent event) {
  if (settings.run_mode == 2 && CloseEventCancels(event) && (!held_result.empty() || !ResponseExists())) {
    WriteResponseFile(kCancelResponse);
  }
  switch (CloseRule(event, settings.close_mode)) {
    case CloseAction::kClose: CloseWindow(); break;
    case CloseAction::kHide:
      if (!hidden) HideWindow();
      break;
    case CloseAction::kStay: break;
  }
}

// Settings are read from pos.ini once here, and signed_on starts from them. A negative
// focus_seconds gives a 0 ms timer; 5 gives 5000 ms. A failed hot key registration only shows a
// message, and creation goes on.
void Core::Create() {
  screen->SetLabel2(" ", false);
  settings = ReadSettings(File(records::kPosIni));
  signed_on = settings.signed_on;
  screen->SetCaption(kCaption);
  screen->StartFocusTimer(std::max(settings.focus_seconds, 0) * 1000);
  if (!screen->RegisterCloseHotKey(settings.close_key)) screen->MessageBox("", "Set Hot Key Fail");
  screen->ClearStatus();
  Status("操作提示:");
  Status("请按数字键选择交易");
  Status("按确认键确认...");
}

bool Core::Show() {
  // One sale at a time: a show during a bank call waits for its end.
  if (busy) {
    // The show is accepted (true) but not run; RunHeldShow runs it when the current Operation
    // ends.
    show_held = true;
    return true;
  }
  // outcome_code describes only this show's bank calls, so it is emptied before any call can be
  // made.
  hidden = false;
  outcome_code.clear();
  WriteTermFlag("Started");
  if (!ShowChecks()) return false;
  // A show held during a call leaves that call's answer for the till.
  bool answered = AnswerEarlierRequest() || (running_held_show_ && ResponseExists());
  // A leftover response file is removed unless it answers an earlier request, so the till does not
  // read it for this sale. When it cannot be removed, the window closes.
  std::string response = InterfacePath(program_dir, 2);
  if (!answered && platform::FileExists(response) && !platform::RemoveFile(response)) {
    screen->MessageBox("提示", "清除接口文件失败");
    CloseWindow();
    return false;
  }
  InitButtons();
  // With an answered request, request_type 'X' makes DispatchRequest's switch return without
  // running any entry.
  if (settings.run_mode == 2 && answered) {
    request_type = 'X';
  } else if (settings.run_mode == 2) {
    ShowRequest();
  }
  // The sign-on state is read again from pos.ini on every show, overriding the value Create took.
  signed_on = ReadTermInf(File(records::kPosIni), records::kSignOnState, records::kSignedOn) == records::kSignedOn;
  RefreshMenu(signed_on);
  screen->SetNumberEntry("");
  screen->SetFocus(Control::kNumberEntry);
  // The 30 ms dispatch timer leads to DispatchRequest, which stops it, so each show dispatches
  // once.
  screen->StartDispatchTimer(30);
  screen->BringToFront();
  return true;
}

bool Core::ShowChecks() {
  // The folder must contain a separator, either '\' or '/' where '\' is native. For example "C:"
  // is refused and "C:\till" passes.
  if (program_dir.find_first_of(platform::PathSeparator() == '\\' ? "\\/" : "/") == std::string::npos) {
    screen->MessageBox("提示", "您必须将应用程序置于至少两级目录以下！\n当前目录【" + program_dir + "】");
    CloseWindow();
    return false;
  }
  std::string receipt = File("receipt.txt");
  if (platform::FileExists(receipt) && !platform::RemoveFile(receipt)) {
    screen->MessageBox("提示", "清除上笔签购单失败");
    CloseWindow();
    return false;
  }
  return true;
}

void Core::ShowRequest() {
  // Without a request the type stays 'X', so nothing is dispatched.
  if (!TakeRequest()) {
    request_type = 'X';
    return;
  }
  if (std::string oper = request.substr(kReqOper, kReqOperLen); !common::IsCfgValueWritable(oper)) {
    // The operator goes into pos.ini: one that would break its lines is
    // refused with the request, and the till gets the cancel response.
    request_type = request[kReqType];
    screen->MessageBox("提示", "请求文件中的操作员号含回车、换行或空字符,交易取消");
    Status("操作员号无效,交易取消");
    WriteResponseFile(kCancelResponse);
    request_type = 'X';
  } else {
    request_type = request[kReqType];
    settings.oper = oper;
    screen->SetOperatorText(oper);
    screen->SetLoginVisible(false);
    std::string label = "操作员:" + oper + " 机台号:" + request.substr(kReqTill, kReqTillLen) +
                        " 金额:" + FieldToAmount(request.substr(kReqAmount, kReqAmountLen), 12);
    screen->SetLabel2(label, label.size() > 42);
  }
}

// While busy is still set, nothing runs and show_held is kept. show_held is cleared before the
// closing check, so a show held while the window closes is dropped. running_held_show_ lets Show
// treat an existing response file as the earlier call's answer.
void Core::RunHeldShow() {
  if (!show_held || busy) return;
  show_held = false;
  if (closing) return;
  running_held_show_ = true;
  Show();
  running_held_show_ = false;
}

void Core::Destroy() {
  std::string pos = File(records::kPosIni);
  // The operator write is evaluated before `&& saved`, so it is attempted even when the sign-on
  // write failed.
  bool saved = WriteIniString(pos, records::kPosSection, records::kSignOnState,
                              signed_on ? records::kSignedOn : records::kSignOnNeeded);
  saved = WriteIniString(pos, records::kPosSection, records::kOperator, settings.oper) && saved;
  if (!saved) Status("ERROR:写" + pos + "失败,其内容未改动");
  WriteTermFlag("Terminated");
  // As in ApplyCloseRule, the cancel response is written only while the till has no answer.
  if (settings.run_mode == 2 && (!held_result.empty() || !ResponseExists())) WriteResponseFile(kCancelResponse);
}

void Core::DispatchRequest() {
  screen->StopDispatchTimer();
  RefreshMenu(signed_on);
  screen->Repaint();
  if (settings.run_mode != 2) return;
  for (int i = 0; i < menu.entries(); ++i) {
    const std::string& n = menu.names()[i];
    bool fits = false;
    switch (request_type) {
      case 'C': fits = n == names.sale || n == "消费"; break;
      case 'D': fits = n == names.void_ || n == "撤销"; break;
      case 'R': fits = n == names.refund || n == "退货"; break;
      case 'I': fits = n == names.balance || n == "查余"; break;
      default: return;
    }
    if (fits) {
      RunEntry(i);
      return;
    }
  }
}

void Core::RunEntry(int index) {
  switch (menu.op(index)) {
    case ClickOp::kBanktrans: DoBanktrans(menu.names()[index]); break;
    case ClickOp::kBankall: DoBankall(menu.names()[index]); break;
    case ClickOp::kNone: break;
  }
}

// Nothing happens while the window is active or a bank call runs. no_focus 0 applies the
// focus-loss close rule, 1 brings the window back, and any other value does nothing.
void Core::FocusTick(bool active) {
  if (active || busy) return;
  if (settings.no_focus == 0) {
    ApplyCloseRule(CloseEvent::kFocusLoss);
  } else if (settings.no_focus == 1) {
    screen->BringToFront();
  }
}

// A return of 0 means the key was consumed; otherwise the remapped key goes back to the caller. An
// Esc after remapping applies the close rule whatever control has focus.
int Core::KeyPress(int ch, Control focused, const std::string& text) {
  if (busy) return 0;
  int key = MapKey(ch);
  if (key == 27) {
    ApplyCloseRule(CloseEvent::kEsc);
    return 0;
  }
  switch (focused) {
    case Control::kNumberEntry:
      if (key == 13) {
        NumberEnter(text);
        return 0;
      }
      break;
    case Control::kOperator:
      if (key == 13) {
        // Enter in the operator field moves on to the password only when something other than
        // blanks was typed.
        if (text.find_first_not_of(' ') != std::string::npos) {
          screen->SetFocus(Control::kPassword);
          screen->ClearStatus();
          Status("请输入操作员密码");
        }
        return 0;
      }
      break;
    case Control::kPassword:
      screen->ClearStatus();
      if (key == 13) {
        DoSignOn();
        return 0;
      }
      break;
    case Control::kOther: break;
  }
  return key;
}

int Core::KeyDown(int vk, Control) {
  if (busy) return 0;
  int key = MapKey(vk);
  // Only a key that remapping turns into Esc acts here; a key-down that is already Esc is left to
  // KeyPress.
  if (key == 27 && vk != 27) {
    ApplyCloseRule(CloseEvent::kEsc);
    return 0;
  }
  return key;
}

void Core::MenuButton(int page, int place) {
  if (busy || page < 0 || page >= kPages || place < 0 || place >= kPlacesPerPage) return;
  // Entries run row by row across pages, so place p of page g is entry g*kPlacesPerPage+p. Entries
  // past the menu or disabled are ignored.
  int index = page * kPlacesPerPage + place;
  if (index >= menu.entries() || !menu.cell(index).enabled) return;
  RunEntry(index);
}

void Core::PageButton(int page, int which) {
  if (busy || page < 0 || page >= kPages || which < 0 || which > 1) return;
  if (which == 0) {
    // Button 0 steps back a page, with page 0 wrapping to 1: page 2 shows 1, page 0 shows 1.
    // Button 1 on page 1 shows page 2 unless its caption is "12 关闭". In every other case the close
    // button event applies, and the menu is not redrawn.
    menu.ShowPage(page == 0 ? 1 : page - 1);
  } else if (page == 1 && menu.view().page_buttons[1][1].caption != "12 关闭") {
    menu.ShowPage(2);
  } else {
    ApplyCloseRule(CloseEvent::kCloseButton);
    return;
  }
  screen->ShowMenu(menu.view());
}

void Core::InitButtons() {
  names = ReadTransNames(File("transtype.ini"));
  menu.Build(File("TransConfig.ini"), File("allgate.ini"), settings.run_mode, screen->ScreenWidth(), names);
  screen->ShowMenu(menu.view());
}

void Core::LockMenu() {
  menu.Lock();
  screen->ShowMenu(menu.view());
}

void Core::RefreshMenu(bool on) {
  menu.Refresh(on, settings.run_mode, settings.run_mode2, settings.can_refund, request_type, names);
  screen->ShowMenu(menu.view());
}

void Core::NumberEnter(const std::string& text) {
  screen->ClearStatus();
  std::string t = text;
  size_t b = t.find_first_not_of(' ');
  // Leading and trailing blanks are trimmed: " 3 " becomes "3".
  t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of(' ') - b + 1);
  // Blanks alone would match the first button.
  if (t.empty()) {
    Status("请输入正确的交易类型");
    return;
  }
  int page = menu.view().visible_page;
  bool found = false;
  // Only the visible page is searched, by caption prefix. The first existing button that matches
  // ends the search even when it is disabled or a filler. For example, "1" stops at the first
  // caption starting with "1".
  for (int place = 0; place < kPlacesPerPage; ++place) {
    const MenuCell& c = menu.view().buttons[page][place];
    if (!c.exists || c.caption.compare(0, t.size(), t) != 0) continue;
    if (c.enabled && !c.filler) {
      found = true;
      screen->SetNumberEntry("");
      DoBanktrans(c.entry);
    }
    break;
  }
  // When no button matched, "11" and "12" act as page buttons 0 and 1, following the same rules as
  // PageButton.
  if (!found && (t == "11" || t == "12")) {
    found = true;
    int which = t == "11" ? 0 : 1;
    if (which == 0) {
      menu.ShowPage(page == 0 ? 1 : page - 1);
      screen->ShowMenu(menu.view());
    } else if (page == 1 && menu.view().page_buttons[1][1].caption != "12 关闭") {
      menu.ShowPage(2);
      screen->ShowMenu(menu.view());
    } else {
      ApplyCloseRule(CloseEvent::kCloseButton);
    }
  }
  if (!found) {
    Status("选择交易类型错误！");
    screen->Repaint();
    screen->SetFocus(Control::kNumberEntry);
  }
  screen->SetNumberEntry("");
}

}  // namespace tillora
