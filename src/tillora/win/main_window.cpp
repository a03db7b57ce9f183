/*
 * Builds the cashier window and serves as the App's screen: a top strip with a caption label and
 * the operator and password fields, a stack of menu pages, and a bottom strip with the status box
 * and the number entry. Start creates the form, builds the controls, makes the App, runs its
 * create sequence, then shows the window and runs the show sequence. Keys, button clicks, timers,
 * the hot key and restore requests are passed to the App, which calls back through the Screen
 * methods to change what is shown. A close is posted as a message and carried out by Finish, which
 * waits while the core is busy or a dialog is open. Once Finish has run, `finished_` makes every
 * input handler ignore further input.
 */
#include "tillora/win/main_window.h"

#include <cstdlib>
#include <exception>

#include "tillora/core.h"
#include "tillora/slip.h"
#include "tillora/win/control_ids.h"
#include "tillora/win/dialog_form.h"
#include "tillora/win/fonts.h"
#include "tillora/win/gbk.h"
#include "tillora/win/report.h"

namespace tillora::win {

namespace {

// Posted by Close, so the destroy sequence runs later from the message loop rather than inside the
// call that asked for it.
constexpr UINT kCloseMessage = WM_APP + 1;
constexpr UINT_PTR kDispatchTimer = 1;  // Timer1
constexpr UINT_PTR kFocusTimer = 2;     // tmr
// Ticks every 100 ms while Finish is held back by a bank call or an open dialog. Each tick calls
// Finish again.
constexpr UINT_PTR kCloseRetryTimer = 3;
constexpr int kTopHeight = 41;
constexpr int kBottomHeight = 110;
// Width of the login fields at the right of the top strip. The caption label takes the rest of the
// strip.
constexpr int kLoginWidth = 300;

}  // namespace

MainWindow::~MainWindow() = default;

bool MainWindow::Start(tillora::BankLibrary* bank, const std::string& program_dir) {
  // Taken before this window exists, so it is the window that had the foreground until now. Hide
  // gives the foreground back to it, and Finish raises it.
  prev_window_ = GetForegroundWindow();
  DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
  // The starting page size. ShowMenu replaces it when a menu brings another one. Client height
  // here is 41 + 149 + 110 = 300.
  page_width_ = 449;
  page_height_ = 149;
  if (!CreateForm(kMainClass, "V2.0.2", style, ex_style, page_width_, kTopHeight + page_height_ + kBottomHeight,
                  nullptr)) {
    return false;
  }
  BuildControls();
  // Made only after BuildControls, so any Screen call made from OnCreate finds the controls in
  // place.
  app_ = std::make_unique<tillora::App>(this, bank, program_dir);
  app_->OnCreate();
  ShowAndRunShowSequence();
  return true;
}

int MainWindow::Run() {
  MSG msg;
  // A result of 0 (WM_QUIT, posted by OnDestroyed) or -1 (error) ends the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void MainWindow::BuildControls() {
  HWND self = hwnd();
  HFONT small_font = Keep(MakeFontPx("宋体", 14, false));
  label2_big_ = Keep(MakeFontPx("宋体", 19, true));
  label2_small_ = Keep(MakeFontPt(nullptr, "宋体", 12, false));

  top_ = AddPanel(self, kIdTop, 0, 0, page_width_, kTopHeight, false);
  // Sized for a visible login strip. Layout recomputes it whenever the login strip is shown or
  // hidden.
  label2_ = AddLabel(top_, kIdLabel2, 4, 11, page_width_ - kLoginWidth - 8, 22, " ");
  SetFont(label2_, label2_big_);
  // The positions given here are provisional. The Layout call at the end of BuildControls moves
  // each field to its final place.
  oper_ = AddLabelledEdit(top_, kIdOper, "操作员:", 0, 8, 56, 122, 24, 15, false);
  pwd_ = AddLabelledEdit(top_, kIdPwd, "密码:", 0, 8, 42, 76, 24, 0, true);
  for (HWND h : {oper_.label, oper_.edit, pwd_.label, pwd_.edit}) SetFont(h, small_font);

  // Only page 0 starts visible. ShowMenu later shows whichever page the menu names.
  for (int p = 0; p < tillora::kPages; ++p) {
    pages_[p] = AddPanel(self, kIdPage0 + p, 0, kTopHeight, page_width_, page_height_, false);
    ShowWindow(pages_[p], p == 0 ? SW_SHOW : SW_HIDE);
  }

  bottom_ = AddPanel(self, kIdBottom, 0, kTopHeight + page_height_, page_width_, kBottomHeight, false);
  status_ = AddMemo(bottom_, kIdStatus, 2, 2, 260, 80);
  SetFont(status_, Keep(MakeFontPx("仿宋_GB2312", 20, true)));
  // Created with no size. Layout gives the label and the edit their width, derived from the status
  // box width.
  number_ = AddLabelledEdit(bottom_, kIdNumber, "请选择交易", 0, 0, 0, 0, 28, 0, false);
  SetFont(number_.label, Keep(MakeFontPx("宋体", 16, true)));
  SetFont(number_.edit, Keep(MakeFontPx("宋体", 20, true)));
  logo_ = AddLabel(bottom_, kIdLogo, 4, 87, 80, 20, "VEKORA");
  SetFont(logo_, Keep(MakeFontPx("Arial", 17, true)));
  adv_ = AddLabel(bottom_, kIdAdv, 90, 88, 300, 20, "Vekora银行卡支付 电子签名版");
  SetFont(adv_, small_font);
  SetTabOrder({oper_.edit, pwd_.edit, number_.edit});
  Layout();
}

// Every position follows from page_width_. For a width of 449: the login strip starts at 149, the
// memo is 449*62/100 = 278 wide, and the number entry starts at 286 with a width of 449-286-6 =
// 157.
void MainWindow::Layout() {
  int width = page_width_;
  SetClientSize(width, kTopHeight + page_height_ + kBottomHeight);
  MoveWindow(top_, 0, 0, width, kTopHeight, TRUE);
  int login_x = width - kLoginWidth;
  MoveWindow(oper_.label, login_x, 12, 56, 20, TRUE);
  MoveWindow(oper_.edit, login_x + 56, 8, 122, 24, TRUE);
  MoveWindow(pwd_.label, login_x + 182, 12, 42, 20, TRUE);
  MoveWindow(pwd_.edit, login_x + 224, 8, 72, 24, TRUE);
  // When the login strip is visible, the label ends 8 pixels before it. Otherwise it spans the
  // whole width.
  MoveWindow(label2_, 4, 11, (login_visible_ ? login_x : width) - 8, 22, TRUE);
  for (HWND page : pages_) MoveWindow(page, 0, kTopHeight, width, page_height_, TRUE);
  MoveWindow(bottom_, 0, kTopHeight + page_height_, width, kBottomHeight, TRUE);
  int memo_w = width * 62 / 100;
  MoveWindow(status_, 2, 2, memo_w, 82, TRUE);
  int right_x = memo_w + 8;
  int right_w = width - right_x - 6;
  MoveWindow(number_.label, right_x, 10, right_w, 20, TRUE);
  MoveWindow(number_.edit, right_x, 36, right_w, 30, TRUE);
  MoveWindow(logo_, 4, 88, 80, 20, TRUE);
  MoveWindow(adv_, 90, 89, width - 94, 18, TRUE);
}

HFONT MainWindow::MenuFont(int points) {
  // Only two fonts are ever made. Any size up to 12 uses the 12-point font, and anything larger
  // uses the 14-point font, so 10 maps to 12 and 16 maps to 14. Each font is created on first use
  // and reused afterwards.
  int slot = points <= 12 ? 0 : 1;
  if (menu_fonts_[slot] == nullptr) menu_fonts_[slot] = Keep(MakeFontPt(nullptr, "宋体", slot == 0 ? 12 : 14, true));
  return menu_fonts_[slot];
}

void MainWindow::ShowAndRunShowSequence() {
  // The window is centred before it is shown, and OnShow runs only once the window is visible,
  // topmost and in the foreground.
  CenterOnScreen();
  ShowWindow(hwnd(), SW_SHOWNORMAL);
  SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd());
  app_->OnShow();
}

void MainWindow::Restore() {
  // switchWindow(0): the topmost rank back, the window shown through the
  // show sequence, its state normal again, the foreground taken.
  hidden_ = false;
  SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Out of the minimised state first: centring measures the normal size.
  ShowWindow(hwnd(), SW_RESTORE);
  ShowAndRunShowSequence();
  // Taken again after OnShow returns, so the window ends up in the foreground whatever OnShow did
  // in between.
  SetForegroundWindow(hwnd());
}

void MainWindow::ComeForward() {
  SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd());
  // Work off what has queued up (the keys and timers of a window that
  // was in the background) before the second start gets its answer.
  MSG msg;
  // The cap of 1000 keeps this loop bounded even if messages keep arriving while it runs.
  for (int n = 0; n < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT is posted again rather than swallowed here, so Run's GetMessageW still sees it and
      // ends the loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void MainWindow::Finish() {
  // A second call does nothing. This covers, for example, a WM_CLOSE that arrives after
  // kCloseMessage has already been handled.
  if (finished_) return;
  if (app_->core().busy || dialogs_open_ > 0) {
    // A close (Alt+F4, another program's WM_CLOSE, a message pumped by
    // the bank library) while a bank call or its dialog is under way
    // waits for the call to end.
    StartTimer(kCloseRetryTimer, 100);
    return;
  }
  StopTimer(kCloseRetryTimer);
  // Set before OnDestroy, so the key, command, timer and hot key handlers ignore everything from
  // here on.
  finished_ = true;
  StopTimer(kDispatchTimer);
  StopTimer(kFocusTimer);
  app_->OnDestroy();
  // The hot key is unregistered before its atom is deleted, because the registration uses the atom
  // as its id.
  if (hot_key_registered_) UnregisterHotKey(hwnd(), hot_key_atom_);
  if (hot_key_atom_ != 0) GlobalDeleteAtom(hot_key_atom_);
  // Raised to topmost without being activated, and only when the setting asks for focus to go back
  // to it and that window still exists.
  if (prev_window_ != nullptr && IsWindow(prev_window_) && app_->settings().set_focus_back) {
    SetWindowPos(prev_window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Leads to OnDestroyed, which posts WM_QUIT and so ends Run.
  DestroyWindow(hwnd());
}

void MainWindow::OnDestroyed() { PostQuitMessage(0); }

void MainWindow::OnClose() { Finish(); }

tillora::Control MainWindow::ControlOf(HWND control) const {
  if (control == number_.edit) return tillora::Control::kNumberEntry;
  if (control == oper_.edit) return tillora::Control::kOperator;
  if (control == pwd_.edit) return tillora::Control::kPassword;
  return tillora::Control::kOther;
}

bool MainWindow::OnKeyDown(HWND control, WPARAM& key) {
  // Before the App exists or after Finish, the key passes through unchanged. Otherwise an App
  // result of 0 gives false, and any other result replaces the key and gives true.
  if (!app_ || finished_) return true;
  int code = app_->OnKeyDown(static_cast<int>(key), ControlOf(control));
  if (code == 0) return false;
  key = static_cast<WPARAM>(code);
  return true;
}

bool MainWindow::OnKeyPress(HWND control, WPARAM& key) {
  if (!app_ || finished_) return true;
  // Text is read from the focused control, except for the main window itself and the status box,
  // which get an empty string.
  std::string text = control != hwnd() && control != status_ ? GetText(control) : std::string();
  int code = app_->OnKeyPress(static_cast<int>(key), ControlOf(control), text);
  if (code == 0) return false;
  key = static_cast<WPARAM>(code);
  return true;
}

void MainWindow::OnCommand(int id, HWND, int code) {
  if (!app_ || finished_ || code != BN_CLICKED) return;
  // Ten ids per page are reserved for menu buttons and two for page buttons. For example,
  // kIdMenuButton0 + 13 is page 1, place 3, and kIdPageButton0 + 3 is page 1, button 1.
  // kPlacesPerPage above 10 would make the ids of neighbouring pages overlap.
  if (id >= kIdMenuButton0 && id < kIdMenuButton0 + tillora::kPages * 10) {
    int n = id - kIdMenuButton0;
    app_->OnMenuButton(n / 10, n % 10);
  } else if (id >= kIdPageButton0 && id < kIdPageButton0 + tillora::kPages * 2) {
    int n = id - kIdPageButton0;
    app_->OnPageButton(n / 2, n % 2);
  }
}

void MainWindow::OnTimer(UINT_PTR id) {
  if (!app_ || finished_) return;
  if (id == kCloseRetryTimer) {
    Finish();
  } else if (id == kDispatchTimer) {
    // The dispatch timer is one-shot: it is stopped before the App runs, so the App can start it
    // again through StartDispatchTimer.
    StopTimer(kDispatchTimer);
    app_->OnDispatchTimer();
  } else if (id == kFocusTimer) {
    DWORD pid = 0;
    HWND foreground = GetForegroundWindow();
    // With no foreground window, pid stays 0, so the App is told the foreground is not this
    // process.
    if (foreground != nullptr) GetWindowThreadProcessId(foreground, &pid);
    app_->OnFocusTick(pid == GetCurrentProcessId());
  }
}

bool MainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case kRestoreMessage:
      *result = 0;
      if (finished_) return true;
      // A hidden or minimised window gets the full restore. A visible one is only brought forward.
      if (hidden_ || IsIconic(hwnd())) {
        Restore();
      } else {
        ComeForward();
      }
      return true;
    case WM_HOTKEY:
      *result = 0;
      // Only the hot key registered under the atom's id is handled. Any exception from OnHotKey is
      // shown in a message box instead of leaving the window procedure.
      if (finished_ || wparam != hot_key_atom_) return true;
      try {
        app_->OnHotKey();
      } catch (const std::exception& e) {
        ::MessageBoxW(hwnd(), Wide("错误").c_str(), Wide(e.what()).c_str(), MB_OK);
      }
      return true;
    case kCloseMessage:
      *result = 0;
      Finish();
      return true;
    case WM_CTLCOLORSTATIC:
      // Only the logo label gets the coloured, transparent text. Every other static control falls
      // through to default handling. The system colour brush returned here needs no deletion.
      if (reinterpret_cast<HWND>(lparam) == logo_) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, RGB(0, 70, 160));
        SetBkMode(dc, TRANSPARENT);
        *result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
      }
      return false;
    default: return false;
  }
}

// --- tillora::Screen ---

void MainWindow::SetCaption(const std::string& caption) { SetText(hwnd(), caption); }

// Returns the width of the primary display in pixels.
int MainWindow::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

void MainWindow::ClearStatus() { SetWindowTextW(status_, L""); }

void MainWindow::AddStatus(const std::string& line) {
  // Placing the caret at the end and replacing the empty selection appends the text. The line
  // break is added only when the box is not empty, so "A" followed by "B" gives "A\r\nB".
  int n = GetWindowTextLengthW(status_);
  std::wstring text = (n > 0 ? std::wstring(L"\r\n") : std::wstring()) + Wide(line);
  SendMessageW(status_, EM_SETSEL, static_cast<WPARAM>(n), n);
  SendMessageW(status_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(status_, EM_SCROLLCARET, 0, 0);
}

void MainWindow::AddStatusOnce(const std::string& line) {
  // Each part of a slip is its own report: one line says it for all.
  std::string text = GetText(status_);
  // Compares only the end of the box. If the box ends with the line, for example after several
  // slip parts failed the same way, nothing is added.
  if (text.size() >= line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0) return;
  AddStatus(line);
}

void MainWindow::SetLabel2(const std::string& text, bool small) {
  SetFont(label2_, small ? label2_small_ : label2_big_);
  SetText(label2_, text);
}

void MainWindow::ShowMenu(const tillora::MenuView& menu) {
  // A page size of zero means "keep the current size". A resize happens only when both values are
  // positive and at least one differs.
  bool resized = menu.page_width > 0 && menu.page_height > 0 &&
                 (menu.page_width != page_width_ || menu.page_height != page_height_);
  if (resized) {
    page_width_ = menu.page_width;
    page_height_ = menu.page_height;
    Layout();
    CenterOnScreen();
  }
  HFONT font = MenuFont(menu.font_size);
  // Buttons are created on first use and reused after that. A cell that does not exist hides its
  // button instead of destroying it, so the handle and its id stay valid for a later menu.
  auto place = [&](HWND page, HWND& button, int id, const tillora::MenuCell& cell) {
    if (!cell.exists) {
      if (button != nullptr) ShowWindow(button, SW_HIDE);
      return;
    }
    if (button == nullptr) {
      button = AddButton(page, id, cell.left, cell.top, cell.width, cell.height, cell.caption, cell.entry);
    } else {
      // Moved without repainting. The single InvalidateRect at the end of ShowMenu repaints
      // everything once.
      MoveWindow(button, cell.left, cell.top, cell.width, cell.height, FALSE);
      // The caption is written only when it differs from the current text.
      if (GetText(button) != cell.caption) SetText(button, cell.caption);
      SetHint(button, cell.entry);
    }
    SetFont(button, font);
    EnableWindow(button, cell.enabled ? TRUE : FALSE);
    ShowWindow(button, SW_SHOW);
  };
  for (int p = 0; p < tillora::kPages; ++p) {
    for (int k = 0; k < tillora::kPlacesPerPage; ++k) {
      place(pages_[p], buttons_[p][k], kIdMenuButton0 + p * 10 + k, menu.buttons[p][k]);
    }
    for (int k = 0; k < 2; ++k) {
      place(pages_[p], page_buttons_[p][k], kIdPageButton0 + p * 2 + k, menu.page_buttons[p][k]);
      if (page_buttons_[p][k] != nullptr) {
        // Page buttons are placed at the top of the z-order, so they sit above any menu button
        // that overlaps them.
        SetWindowPos(page_buttons_[p][k], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
  }
  // A visible_page that matches no page leaves every page hidden.
  for (int p = 0; p < tillora::kPages; ++p) ShowWindow(pages_[p], p == menu.visible_page ? SW_SHOW : SW_HIDE);
  InvalidateRect(hwnd(), nullptr, TRUE);
}

void MainWindow::SetNumberEntry(const std::string& text) { SetText(number_.edit, text); }

void MainWindow::SetNumberEntryReadOnly(bool read_only) {
  SendMessageW(number_.edit, EM_SETREADONLY, read_only ? TRUE : FALSE, 0);
}

void MainWindow::SetOperatorText(const std::string& text) { SetText(oper_.edit, text); }

void MainWindow::SetPasswordText(const std::string& text) { SetText(pwd_.edit, text); }

void MainWindow::SetLoginVisible(bool visible) {
  login_visible_ = visible;
  for (HWND h : {oper_.label, oper_.edit, pwd_.label, pwd_.edit}) ShowWindow(h, visible ? SW_SHOW : SW_HIDE);
  // Layout runs again because the caption label's width depends on login_visible_.
  Layout();
}

void MainWindow::SetFocus(tillora::Control control) {
  switch (control) {
    case tillora::Control::kNumberEntry: ::SetFocus(number_.edit); break;
    case tillora::Control::kOperator: ::SetFocus(oper_.edit); break;
    case tillora::Control::kPassword:
      ::SetFocus(pwd_.edit);
      // Selects the whole password, so the next key typed replaces it.
      SendMessageW(pwd_.edit, EM_SETSEL, 0, -1);
      break;
    case tillora::Control::kOther: ::SetFocus(hwnd()); break;
  }
}

void MainWindow::Repaint() {
  RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void MainWindow::RunDialog(tillora::Dialog& dialog) {
  DialogForm form(dialog);
  // While the count is above zero, Finish holds back any close. Nested dialogs each add to the
  // count.
  ++dialogs_open_;
  form.Run(hwnd());
  --dialogs_open_;
}

void MainWindow::MessageBox(const std::string& caption, const std::string& text) {
  // The box gets no owner while the main window is not visible, for example after Hide.
  ShowMessage(IsWindowVisible(hwnd()) ? hwnd() : nullptr, caption, text);
}

void MainWindow::Close() {
  // Repeated calls post only one close message.
  if (closing_) return;
  closing_ = true;
  PostMessageW(hwnd(), kCloseMessage, 0, 0);
}

void MainWindow::Hide() {
  // switchWindow(1): minimised and hidden, so the window stays iconic
  // until a restore; the foreground goes back to the till.
  hidden_ = true;
  // Minimising before hiding leaves the window iconic, so a later restore request sees it as
  // hidden and runs Restore.
  ShowWindow(hwnd(), SW_MINIMIZE);
  ShowWindow(hwnd(), SW_HIDE);
  if (prev_window_ != nullptr && IsWindow(prev_window_)) SetForegroundWindow(prev_window_);
}

void MainWindow::BringToFront() {
  // Does nothing while hidden. Only Restore brings a hidden window back.
  if (hidden_) return;
  SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd());
}

// Negative delays are passed as 0.
void MainWindow::StartDispatchTimer(int ms) { StartTimer(kDispatchTimer, static_cast<unsigned>(ms > 0 ? ms : 0)); }

void MainWindow::StopDispatchTimer() { StopTimer(kDispatchTimer); }

void MainWindow::StartFocusTimer(int ms) { StartTimer(kFocusTimer, static_cast<unsigned>(ms > 0 ? ms : 0)); }

bool MainWindow::RegisterCloseHotKey(int virtual_key) {
  // The atom's value serves both as the hot key id and as the value OnMessage compares with
  // WM_HOTKEY's wparam. The hot key is registered with no modifier keys.
  hot_key_atom_ = GlobalAddAtomW(L"HZKIV");
  if (hot_key_atom_ == 0) return false;
  hot_key_registered_ = RegisterHotKey(hwnd(), hot_key_atom_, 0, static_cast<UINT>(virtual_key)) != 0;
  return hot_key_registered_;
}

void MainWindow::PrintSlip(const tillora::SlipReport& report) {
  // Tests and integrators without a printer can have every report drawn
  // into PNG pages in a folder of their choice.
  if (const char* dir = std::getenv("VEK_TILLORA_REPORT_DIR"); dir != nullptr && *dir != '\0') {
    ++slips_printed_;
    SaveSlipReport(report, std::string(dir) + "\\slip-" + std::to_string(slips_printed_));
  }
  switch (PrintSlipReport(report)) {
    case PrintResult::kPrinted: break;
    // Because AddStatusOnce is used, parts of one slip that fail the same way add only one status
    // line.
    case PrintResult::kNoPrinter: AddStatusOnce("未安装打印机,签购单未打印"); break;
    case PrintResult::kFailed: AddStatusOnce("签购单打印失败"); break;
  }
}

}  // namespace tillora::win
