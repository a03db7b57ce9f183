/*
 * Shows hints in a modeless dialog from a template in this module, kept topmost and centred, and
 * keeps its caption and text in fields. Create first destroys any earlier dialog, so only one
 * exists; ShowHint and SetCaption do nothing before Create succeeds or after Destroy.
 * DispatchPendingMessages drains the thread's queue so the dialog stays responsive, and RepostQuit
 * posts a quit again.
 */
#include <windows.h>

#include <string>

#include "platform/hint_window.h"

namespace platform {

namespace {

// Texts are GBK; the window takes them as UTF-16 so that they show right
// whatever the system's ANSI code page is.
std::wstring Wide(const char* gbk) {
  if (gbk == nullptr || *gbk == '\0') return std::wstring();
  // The first call gets the length in UTF-16 units with the terminator: input of two units gives n
  // = 3, the second call fills all 3 and the resize drops the null, leaving 2.
  int n = MultiByteToWideChar(936, 0, gbk, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, gbk, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // The module is found from an address inside it, so the template comes from whichever DLL or
  // program links this file, and no reference is added that needs freeing.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

INT_PTR CALLBACK HintProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Topmost without moving or sizing, then centred on the screen.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RECT r;
    GetWindowRect(window, &r);
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    // On a screen 1920 wide a dialog 400 wide goes to x = 760.
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;  // default focus
  }
  return FALSE;
}

}  // namespace

bool HintWindow::Create(bool visible, const char* caption) {
  Destroy();
  HWND window = CreateDialogParamW(ThisModule(), MAKEINTRESOURCEW(kHintTemplateId), nullptr, HintProc, 0);
  if (window == nullptr) return false;
  handle_ = window;
  exists_ = true;
  visible_ = visible;
  ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
  text_ = "Static";
  SetCaption(caption);
  return true;
}

void HintWindow::ShowHint(const char* text) {
  if (!exists_) return;
  text_ = text != nullptr ? text : "";
  HWND window = static_cast<HWND>(handle_);
  // RedrawWindow paints at once, so the hint shows even before any messages are dispatched.
  SetDlgItemTextW(window, kHintTextId, Wide(text_.c_str()).c_str());
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void HintWindow::SetCaption(const char* caption) {
  if (!exists_) return;
  caption_ = caption != nullptr ? caption : "";
  SetWindowTextW(static_cast<HWND>(handle_), Wide(caption_.c_str()).c_str());
}

void HintWindow::Destroy() {
  if (handle_ != nullptr) DestroyWindow(static_cast<HWND>(handle_));
  handle_ = nullptr;
  exists_ = false;
  visible_ = false;
}

bool DispatchPendingMessages(int* quit_code) {
  MSG msg;
  // Returns at WM_QUIT, leaving later messages queued.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      if (quit_code != nullptr) *quit_code = static_cast<int>(msg.wParam);
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return false;
}

void RepostQuit(int code) { PostQuitMessage(code); }

}  // namespace platform
