// Windows under wine64: COMn and LPTn are entries of the wine prefix's
// dosdevices folder, which printcap (a native program) can take; native
// paths are reached through drive Z:. Warnings are real message boxes: a
// helper thread reads the box and presses OK.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "print_bench.h"

namespace printtest {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

struct BoxSearch {
  DWORD thread;
  HWND found;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM arg) {
  auto* search = reinterpret_cast<BoxSearch*>(arg);
  char cls[64] = {0};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (GetWindowThreadProcessId(hwnd, nullptr) == search->thread && std::string(cls) == "#32770" &&
      IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

std::string WindowText(HWND hwnd) {
  char buf[512] = {0};
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

}  // namespace

std::string PortEntryPath(const std::string& /*dir*/, const char* kind, int n) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') return "";
  return std::string(prefix) + "/dosdevices/" + Lower(kind) + std::to_string(n);
}

std::string NativePath(const std::string& local) {
  using ToUnix = char*(CDECL*)(const WCHAR*);
  // Through void* so that the cast between function types is explicit.
  static auto to_unix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return local;
  WCHAR wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, local.c_str(), -1, wide, MAX_PATH) == 0) return local;
  char* unix_name = to_unix(wide);
  if (unix_name == nullptr) return local;
  std::string out = unix_name;
  HeapFree(GetProcessHeap(), 0, unix_name);
  return out;
}

std::string LocalPath(const std::string& native) {
  std::string out = "Z:" + native;
  for (char& c : out) c = c == '/' ? '\\' : c;
  return out;
}

void MakeDeadPort(const std::string& dir, const char* kind, int n) {
  // Without an entry wine falls back to the machine's /dev/ttyS{n-1} or
  // /dev/lp{n-1}: the tests use numbers no machine has.
  const std::string entry = PortEntryPath(dir, kind, n);
  if (!entry.empty()) DeleteFileA(LocalPath(entry).c_str());
}

std::string WarningShownBy(const std::function<void()>& fn) {
  const DWORD caller = GetCurrentThreadId();
  std::atomic<bool> done{false};
  std::string shown;
  std::thread closer([&] {
    const int64_t deadline = platform::SystemClock()->MonotonicMs() + 20000;
    while (!done && platform::SystemClock()->MonotonicMs() < deadline) {
      BoxSearch search{caller, nullptr};
      EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
      if (search.found != nullptr) {
        HWND text = GetDlgItem(search.found, 0xFFFF);
        shown = WindowText(search.found) + ": " + (text != nullptr ? WindowText(text) : "");
        PostMessageA(search.found, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(50);
    }
  });
  fn();
  done = true;
  closer.join();
  return shown;
}

int DeadPortNumber() { return 250; }

std::string TextLineFeed() { return "\r\n"; }

}  // namespace printtest
