// tillora.exe: the cashier desk program's window. A second start hands
// over to the running copy (message 5120) and ends without a window.
#include <windows.h>

#include <string>

#include "tillora/tillface_bank.h"
#include "tillora/win/control_ids.h"
#include "tillora/win/gbk.h"
#include "tillora/win/main_window.h"

namespace {

// The program's folder without its trailing backslash.
std::wstring ProgramDir() {
  // Starts at MAX_PATH and doubles the buffer while the returned length fills it, because a
  // truncated path is reported as the full buffer size.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring CurrentDir() {
  // With no buffer the call returns the size including the terminator; the second call returns the
  // length without it, which the resize trims off.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(n, L'\0');
  n = GetCurrentDirectoryW(n, dir.data());
  dir.resize(n);
  return dir;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // A window of the main class means another copy is running: it is asked to restore itself and
  // this start exits with 0. SMTO_ABORTIFHUNG and the timeout keep a hung copy from blocking this
  // start.
  if (HWND running = FindWindowW(tillora::win::kMainClass, nullptr); running != nullptr) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(running, tillora::win::kRestoreMessage, reinterpret_cast<WPARAM>(running), 0, SMTO_ABORTIFHUNG,
                        5000, &answer);
    return 0;
  }
  std::wstring previous = CurrentDir();
  std::wstring dir = ProgramDir();
  // Relative paths used while the window runs resolve against the program's folder; the previous
  // directory is restored before exit.
  SetCurrentDirectoryW(dir.c_str());

  tillora::TillfaceBank bank;
  int code = 1;
  {
    tillora::win::MainWindow window;
    if (window.Start(&bank, tillora::win::Gbk(dir))) code = window.Run();
  }
  SetCurrentDirectoryW(previous.c_str());
  return code;
}
