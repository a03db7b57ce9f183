/*
 * Implements the driver declared in window_driver.h. Window searches pass a filter struct through
 * the LPARAM of EnumWindows or EnumChildWindows. Text, PostKey and Focused act on the handles
 * those searches return, and WaitFor turns such reads into timed waits. Till builds a temporary
 * folder holding copies of the kit's binaries, and Start runs tillora.exe with that folder as its
 * working directory. The destructor kills a copy that is still running, then deletes the folder
 * tree.
 */
#include "window_driver.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "testutil.h"
#include "tillora/win/control_ids.h"
#include "tillora/win/gbk.h"
#include "tillora/win/png.h"

namespace tilltest {

// done() is checked before each sleep, so a condition that is already true returns at once, even
// when ms is 0. For ms 50 the checks come at 0, 20, 40 and 60, then the call fails. Time spent
// inside done() is not counted, so the real wait can be longer.
bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int waited = 0;; waited += 20) {
    if (done()) return true;
    if (waited >= ms) return false;
    Sleep(20);
  }
}

namespace {

// A pid of 0, a null cls or an empty title each turn off that filter.
struct Search {
  DWORD pid;
  const wchar_t* cls;
  std::wstring title;
  bool visible_only;
  HWND found = nullptr;
  int count = 0;
};

// Always returns TRUE, so every window is visited. count sees all matches, while found keeps the
// first in enumeration order.
BOOL CALLBACK MatchTop(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (s->pid != 0 && pid != s->pid) return TRUE;
  if (s->visible_only && !IsWindowVisible(window)) return TRUE;
  wchar_t name[256] = {};
  if (s->cls != nullptr) {
    GetClassNameW(window, name, 256);
    if (wcscmp(name, s->cls) != 0) return TRUE;
  }
  if (!s->title.empty()) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    if (s->title != text) return TRUE;
  }
  ++s->count;
  if (s->found == nullptr) s->found = window;
  return TRUE;
}

struct ChildSearch {
  int id;
  HWND found = nullptr;
};

// Returning FALSE stops at the first descendant with the id. If two controls share an id, the
// earlier one in enumeration order wins.
BOOL CALLBACK MatchChild(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<ChildSearch*>(param);
  if (GetDlgCtrlID(window) == s->id) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindTopWindow(DWORD pid, const wchar_t* cls, const std::string& title, bool visible_only) {
  // The GBK title is widened so it can be compared with GetWindowTextW's result.
  Search s{pid, cls, tillora::win::Wide(title), visible_only};
  EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

int CountWindows(const wchar_t* cls) {
  // With pid 0 and visible_only false, hidden windows of every process are counted as well.
  Search s{0, cls, std::wstring(), false};
  EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&s));
  return s.count;
}

HWND Child(HWND top, int id) {
  ChildSearch s{id};
  EnumChildWindows(top, MatchChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::string Text(HWND window) {
  if (window == nullptr) return "<no window>";
  std::vector<wchar_t> buffer(8192);
  DWORD_PTR n = 0;
  // SMTO_ABORTIFHUNG and the 5 s limit keep a blocked target from hanging the test. n is the
  // number of characters copied, so a text of 8192 or more characters comes back cut.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                           5000, &n)) {
    return "<no answer>";
  }
  return tillora::win::Gbk(std::wstring(buffer.data(), static_cast<size_t>(n)));
}

void PostKey(HWND control, WPARAM vk, WPARAM ch) {
  // The receiver's message loop translates the key down into its
  // character; a key without one gets none.
  (void)ch;
  // Puts the scan code in bits 16 to 23 and a repeat count of 1 in the low word. On key up,
  // 0xC0000001 also sets the previous-state and transition bits.
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(control, WM_KEYDOWN, vk, scan | 1);
  PostMessageW(control, WM_KEYUP, vk, scan | static_cast<LPARAM>(0xC0000001));
}

void PostDigits(HWND control, const std::string& digits) {
  for (char c : digits) {
    // Letters have the virtual-key code of their capital.
    WPARAM vk = static_cast<WPARAM>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    PostKey(control, vk, static_cast<WPARAM>(c));
  }
}

HWND Focused(HWND top) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  // Focus is kept per thread, so the query goes to the GUI thread that owns top.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool Screenshot(HWND window, const std::string& name, int settle_ms) {
  const char* dir = std::getenv("VEK_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0' || window == nullptr) return false;
  // Time to finish painting. (No repaint is asked for: the window's
  // thread may be blocked in a bank call and would not answer.)
  Sleep(static_cast<DWORD>(settle_ms));
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so the first row in bits is the window's top row,
  // which is the order WritePng receives.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Copies from the screen at the window's position, so anything lying over the window is
    // captured too.
    ok = BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
    // Makes sure the blit has finished before bits is read.
    GdiFlush();
    if (ok) {
      ok = tillora::win::WritePng(std::string(dir) + "\\" + name + ".png", w, h, static_cast<const uint32_t*>(bits));
    }
    // The bitmap is deselected before DeleteObject, because a bitmap still selected into a DC is
    // not deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return ok;
}

namespace {

std::string NewFolder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The counter, added after the process id, gives each Till in one test process its own folder,
  // such as tillora-1234-1, then tillora-1234-2.
  static int n = 0;
  std::string dir = std::string(temp) + "tillora-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Empties subfolders depth first, because RemoveDirectoryA removes only empty folders. Failures
// are not reported.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = dir + "\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(dir.c_str());
}

}  // namespace

Till::Till() : dir_(NewFolder()) {
  for (const char* name : {"tillora.exe", "tillface.dll", "allgate.dll", "carvex.dll", "hostlink.dll"}) {
    std::string from = std::string(VEK_KIT_DIR) + "\\" + name;
    // Overwrites existing files. A failed copy is not reported here; it only shows later, when
    // Start cannot launch tillora.exe.
    CopyFileA(from.c_str(), File(name).c_str(), FALSE);
  }
}

Till::~Till() {
  // A live copy would keep its files open, so it is terminated and given up to 5 s to end before
  // the tree is deleted.
  if (Running()) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  if (process_ != nullptr) CloseHandle(process_);
  RemoveTree(dir_);
}

void Till::Write(const std::string& name, const std::string& bytes) const { testutil::WriteFile(File(name), bytes); }

std::string Till::Read(const std::string& name) const { return testutil::ReadFile(File(name)); }

bool Till::Exists(const std::string& name) const {
  return GetFileAttributesA(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Till::Start(bool wait_window) {
  // The previous copy's handle is closed without ending that copy, so WaitExit and Running follow
  // only the newest copy.
  if (process_ != nullptr) CloseHandle(process_);
  process_ = nullptr;
  std::string exe = File("tillora.exe");
  // The path is quoted because the temp folder may contain spaces. CreateProcessA may modify the
  // command-line buffer, so it gets writable data.
  std::string command = "\"" + exe + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  if (!wait_window) return true;
  main_ = nullptr;
  return WaitFor(
      [&] {
        // The show sequence ends by focusing the number entry.
        main_ = FindTopWindow(pid_, tillora::win::kMainClass, "");
        // Focus on the number entry is required, not just an existing window, so that posted keys
        // land on that entry.
        return main_ != nullptr && Focused(main_) == Child(main_, tillora::win::kIdNumber);
      },
      15000);
}

bool Till::WaitExit(int ms, DWORD* code) {
  if (process_ == nullptr) return false;
  // Timeout or wait failure returns false and leaves *code unchanged.
  if (WaitForSingleObject(process_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return false;
  if (code != nullptr) GetExitCodeProcess(process_, code);
  return true;
}

bool Till::Running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

}  // namespace tilltest
