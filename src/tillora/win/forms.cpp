/*
 * Implements the Form layer on plain Win32. CreateForm registers the form and panel window classes
 * on first use and makes the hidden top-level window with this Form as its creation parameter.
 * FormProc binds the window to the Form at WM_NCCREATE and passes messages to Handle, which calls
 * the virtual On* hooks. Edits, memos and buttons are subclassed through ControlProc, so each of
 * their keys goes through PreviewKey before the control sees it. Panels pass commands and colour
 * requests up to the root window. ShowModal runs its own message loop until EndModal sets
 * modal_done_.
 */
#include "tillora/win/forms.h"

#include <commctrl.h>

#include <algorithm>

#include "tillora/win/gbk.h"

namespace tillora::win {

namespace {

const wchar_t kPanelClass[] = L"TillwinPanel";
// Window property names under which subclassed controls and panels keep their owning Form, and
// controls keep their previous window procedure.
const wchar_t kFormProp[] = L"tillwin.form";
const wchar_t kOldProcProp[] = L"tillwin.proc";

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

Form* FormOf(HWND control) { return static_cast<Form*>(GetPropW(control, kFormProp)); }

}  // namespace

// One extra wide character leaves room for the terminator GetWindowTextW writes; the count it
// returns trims that terminator away, and zero or a failure gives an empty string.
std::string GetText(HWND control) {
  int n = GetWindowTextLengthW(control);
  if (n <= 0) return std::string();
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(control, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return Gbk(text);
}

void SetText(HWND control, const std::string& text) { SetWindowTextW(control, Wide(text).c_str()); }

void ShowMessage(HWND owner, const std::string& caption, const std::string& text) {
  MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_TASKMODAL | MB_TOPMOST);
}

// The window and its children are destroyed before the kept fonts and the memo brush are deleted.
Form::~Form() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  for (HFONT font : fonts_) DeleteObject(font);
  if (white_ != nullptr) DeleteObject(white_);
}

bool Form::CreateForm(const wchar_t* class_name, const std::string& caption, DWORD style, DWORD ex_style, int width,
                      int height, HWND owner) {
  // Common controls, needed for the tooltip class, are initialised once per process.
  static bool common_controls = false;
  if (!common_controls) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    common_controls = true;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // A class already registered by an earlier form is reused as it stands; only the first
  // registration sets FormProc as its procedure.
  if (!GetClassInfoExW(Instance(), class_name, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FormProc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = class_name;
    if (!RegisterClassExW(&wc)) return false;
  }
  WNDCLASSEXW pc{};
  pc.cbSize = sizeof(pc);
  // The panel class is registered here too, so AddPanel can create panels on any form made after
  // this.
  if (!GetClassInfoExW(Instance(), kPanelClass, &pc)) {
    pc = WNDCLASSEXW{};
    pc.cbSize = sizeof(pc);
    pc.lpfnWndProc = PanelProc;
    pc.hInstance = Instance();
    pc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    pc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    pc.lpszClassName = kPanelClass;
    RegisterClassExW(&pc);
  }
  RECT r{0, 0, width, height};
  // Grows the requested client rectangle by the caption and frame that style and ex_style add,
  // giving the outer window size.
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
  // Passing this as the creation parameter lets FormProc bind the window at WM_NCCREATE; any
  // message that comes before it goes to DefWindowProcW.
  hwnd_ = CreateWindowExW(ex_style, class_name, Wide(caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                          r.right - r.left, r.bottom - r.top, owner, nullptr, Instance(), this);
  if (hwnd_ == nullptr) return false;
  // The tooltip belongs to the form window; if it cannot be made, tooltip_ stays null and SetHint
  // does nothing.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, Instance(), nullptr);
  return true;
}

HWND Form::AddPanel(HWND parent, int id, int x, int y, int w, int h, bool bevel) {
  HWND panel =
      CreateWindowExW(bevel ? WS_EX_DLGMODALFRAME : 0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y,
                      w, h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  // Panels are tagged with their form but not subclassed; PanelProc removes the property at
  // WM_NCDESTROY.
  if (panel != nullptr) SetPropW(panel, kFormProp, this);
  return panel;
}

HWND Form::AddLabel(HWND parent, int id, int x, int y, int w, int h, const std::string& text) {
  return CreateWindowExW(0, L"STATIC", Wide(text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, w, h,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
}

HWND Form::AddEdit(HWND parent, int id, int x, int y, int w, int h, int max_chars, bool password) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (password ? ES_PASSWORD : 0);
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (edit == nullptr) return nullptr;
  // The limit is set only when positive; 0 leaves the edit's default limit.
  if (max_chars > 0) SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(max_chars), 0);
  if (password) SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
  // Subclassing routes the edit's keys through PreviewKey.
  Subclass(edit);
  return edit;
}

LabelledEdit Form::AddLabelledEdit(HWND parent, int id, const std::string& label, int x, int y, int label_w, int edit_w,
                                   int h, int max_chars, bool password) {
  LabelledEdit le;
  // The label's id is the edit's id plus 1000; it sits 3 pixels lower and is 3 pixels shorter than
  // the edit.
  le.label = AddLabel(parent, id + 1000, x, y + 3, label_w, h - 3, label);
  le.edit = AddEdit(parent, id, x + label_w, y, edit_w, h, max_chars, password);
  return le;
}

HWND Form::AddMemo(HWND parent, int id, int x, int y, int w, int h) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
  HWND memo = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (memo == nullptr) return nullptr;
  Subclass(memo);
  // Read-only edits ask for static colours, so the memo is recorded here for Handle to paint it
  // white.
  memos_.push_back(memo);
  return memo;
}

HWND Form::AddButton(HWND parent, int id, int x, int y, int w, int h, const std::string& caption,
                     const std::string& hint) {
  HWND button = CreateWindowExW(0, L"BUTTON", Wide(caption).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y, w, h,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (button == nullptr) return nullptr;
  Subclass(button);
  if (!hint.empty()) SetHint(button, hint);
  return button;
}

void Form::SetHint(HWND control, const std::string& hint) {
  if (tooltip_ == nullptr) return;
  std::wstring text = Wide(hint);
  TOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch that
  // control's mouse messages itself.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = hwnd_;
  ti.uId = reinterpret_cast<UINT_PTR>(control);
  ti.lpszText = text.data();
  // Deleting first replaces any earlier hint on the control; an empty hint only removes it.
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  if (!text.empty()) SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

HFONT Form::Keep(HFONT font) {
  if (font != nullptr) fonts_.push_back(font);
  return font;
}

void Form::SetFont(HWND control, HFONT font) {
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void Form::StartTimer(UINT_PTR id, unsigned interval_ms) {
  if (interval_ms == 0) {
    StopTimer(id);
    return;
  }
  SetTimer(hwnd_, id, interval_ms, nullptr);
}

void Form::StopTimer(UINT_PTR id) { KillTimer(hwnd_, id); }

void Form::SetClientSize(int width, int height) {
  RECT r{0, 0, width, height};
  // Uses the window's current styles so the outer size fits the requested client size.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::CenterOnScreen() {
  RECT r;
  GetWindowRect(hwnd_, &r);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  // Centres on the primary screen, keeping the size and z-order unchanged.
  SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Form::ShowModal(HWND owner) {
  modal_ = true;
  modal_done_ = false;
  // Starts at IDCANCEL, so a loop left without EndModal (WM_QUIT, or the window destroyed) reports
  // a cancel.
  modal_result_ = IDCANCEL;
  // The owner is re-enabled afterwards only if this call disabled it, which leaves an owner
  // already disabled by someone else disabled.
  bool owner_was_enabled = owner != nullptr && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  MSG msg;
  while (!modal_done_ && hwnd_ != nullptr) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW returned WM_QUIT: it is posted again so the outer message loop also ends, and
      // this loop stops.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner_was_enabled) EnableWindow(owner, TRUE);
  // The window is always destroyed on the way out, so showing the form again needs a new
  // CreateForm.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (owner != nullptr) SetForegroundWindow(owner);
  modal_ = false;
  return modal_result_;
}

// Only sets flags; the loop in ShowModal stops after the message being dispatched returns.
void Form::EndModal(int result) {
  modal_result_ = result;
  modal_done_ = true;
}

void Form::OnClose() {
  if (modal_) {
    EndModal(IDCANCEL);
  } else {
    DestroyWindow(hwnd_);
  }
}

void Form::Subclass(HWND control) {
  // The form is stored before the procedure is swapped, so ControlProc finds it on the first
  // message; the old procedure is kept so every message can still reach it.
  SetPropW(control, kFormProp, this);
  LONG_PTR old = SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc));
  SetPropW(control, kOldProcProp, reinterpret_cast<HANDLE>(old));
}

// Only visible, enabled controls in tab_order_ take part. If from is not among them, focus goes to
// the first one. Example with three usable controls, from at index 0, going back: (0 + 3 - 1) % 3
// = 2. The new control's whole text is selected.
void Form::MoveFocus(HWND from, bool back) {
  std::vector<HWND> usable;
  for (HWND c : tab_order_) {
    if (IsWindowVisible(c) && IsWindowEnabled(c)) usable.push_back(c);
  }
  if (usable.empty()) return;
  auto it = std::find(usable.begin(), usable.end(), from);
  size_t n = usable.size();
  size_t i = it == usable.end() ? 0 : static_cast<size_t>(it - usable.begin());
  size_t next = it == usable.end() ? 0 : (back ? (i + n - 1) % n : (i + 1) % n);
  ::SetFocus(usable[next]);
  SendMessageW(usable[next], EM_SETSEL, 0, -1);
}

bool Form::PreviewKey(HWND control, UINT message, WPARAM& key) {
  if (message == WM_KEYDOWN) {
    // OnKeyDown returning false swallows the key; Tab is handled only after OnKeyDown has allowed
    // it, and it may have changed key.
    if (!OnKeyDown(control, key)) return true;
    if (key == VK_TAB) {
      MoveFocus(control, GetKeyState(VK_SHIFT) < 0);
      return true;
    }
    return false;
  }
  // WM_CHAR
  if (key == '\t') return true;
  if (!OnKeyPress(control, key)) return true;
  // A single-line edit would only beep at these.
  return key == '\r' || key == 27;
}

LRESULT CALLBACK Form::ControlProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  // Read before anything else, because the properties are removed at WM_NCDESTROY below.
  auto old = reinterpret_cast<WNDPROC>(GetPropW(control, kOldProcProp));
  Form* form = FormOf(control);
  if (form != nullptr && (message == WM_KEYDOWN || message == WM_CHAR)) {
    if (form->PreviewKey(control, message, wparam)) return 0;
  }
  // On the control's last message, the properties are dropped and the original procedure is put
  // back before that message is forwarded.
  if (message == WM_NCDESTROY) {
    RemovePropW(control, kFormProp);
    RemovePropW(control, kOldProcProp);
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  }
  return CallWindowProcW(old, control, message, wparam, lparam);
}

LRESULT CALLBACK Form::PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    // Forwarding to the root window lets Handle see commands and colour requests from controls
    // inside panels, however deeply they are nested.
    case WM_CTLCOLORBTN: return SendMessageW(GetAncestor(panel, GA_ROOT), message, wparam, lparam);
    case WM_NCDESTROY: RemovePropW(panel, kFormProp); break;
    default: break;
  }
  return DefWindowProcW(panel, message, wparam, lparam);
}

LRESULT CALLBACK Form::FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // GWLP_USERDATA stays zero until WM_NCCREATE stores the form, so earlier messages fall through
  // to DefWindowProcW.
  Form* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->hwnd_ = hwnd;
  }
  if (form == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

LRESULT Form::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND self = hwnd_;
  LRESULT result = 0;
  // OnMessage runs before every built-in case, so a subclass can take over any message, WM_CLOSE
  // included.
  if (OnMessage(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
      // Keys reach the form window itself when it has the focus rather than a control; they are
      // previewed the same way.
      if (PreviewKey(self, message, wparam)) return 0;
      break;
    case WM_COMMAND: OnCommand(LOWORD(wparam), reinterpret_cast<HWND>(lparam), HIWORD(wparam)); return 0;
    case WM_TIMER: OnTimer(wparam); return 0;
    case WM_CTLCOLORSTATIC: {
      HWND control = reinterpret_cast<HWND>(lparam);
      if (std::find(memos_.begin(), memos_.end(), control) != memos_.end()) {
        // The brush is created on first use and kept until the destructor deletes it.
        if (white_ == nullptr) white_ = CreateSolidBrush(RGB(255, 255, 255));
        SetBkColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(white_);
      }
      break;
    }
    case WM_CLOSE: OnClose(); return 0;
    case WM_NCDESTROY:
      // By WM_NCDESTROY the child windows are gone, so every handle the form keeps is cleared
      // before OnDestroyed runs; later calls then see hwnd_ as null.
      hwnd_ = nullptr;
      tooltip_ = nullptr;
      memos_.clear();
      tab_order_.clear();
      OnDestroyed();
      return DefWindowProcW(self, message, wparam, lparam);
    default: break;
  }
  return DefWindowProcW(self, message, wparam, lparam);
}

}  // namespace tillora::win
