// Drives tillora.exe from another process, as a till or a cashier would:
// a program folder with its configuration, the program started there,
// keys posted to its controls, texts read back through window messages,
// and screenshots of its windows.
#ifndef VEK_TESTS_TILLORA_WIN_WINDOW_DRIVER_H_
#define VEK_TESTS_TILLORA_WIN_WINDOW_DRIVER_H_

#include <windows.h>

#include <functional>
#include <string>

namespace tilltest {

// Polls `done` every 20 ms for up to `ms`.
bool WaitFor(const std::function<bool()>& done, int ms);

// The visible top-level window of process `pid` with window class `cls`
// (null: any) and, when `title` is not empty, that caption (GBK).
HWND FindTopWindow(DWORD pid, const wchar_t* cls, const std::string& title, bool visible_only = true);
// How many top-level windows of class `cls` exist (any process).
int CountWindows(const wchar_t* cls);

// A child (at any depth) with control id `id`.
HWND Child(HWND top, int id);
// Window text as GBK, through WM_GETTEXT.
std::string Text(HWND window);
// Posts a key press: key down `vk` and key up; the receiver's message
// loop makes the character `ch` of it.
void PostKey(HWND control, WPARAM vk, WPARAM ch);
// Posts each character of `digits` (digits and small letters) as a key
// press.
void PostDigits(HWND control, const std::string& digits);
// The control that has the keyboard focus in `top`'s thread.
HWND Focused(HWND top);

// Writes a PNG of the window as the screen shows it into the screenshot
// folder (environment VEK_SCREENSHOT_DIR), named `name`.png. False when
// no folder is set or the capture fails. Waits `settle_ms` first, for the
// window to finish painting.
bool Screenshot(HWND window, const std::string& name, int settle_ms = 300);

// A program folder holding the kit's tillora.exe and libraries.
class Till {
 public:
  Till();
  ~Till();
  Till(const Till&) = delete;
  Till& operator=(const Till&) = delete;

  const std::string& dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_ + "\\" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

  // Starts tillora.exe in the folder (another start when one runs). With
  // `wait_window` waits for its main window and returns it in main().
  bool Start(bool wait_window = true);
  HWND main() const { return main_; }
  DWORD pid() const { return pid_; }
  // Waits for the last started copy to end; its exit code in *code.
  bool WaitExit(int ms, DWORD* code = nullptr);
  bool Running() const;

 private:
  std::string dir_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND main_ = nullptr;
};

}  // namespace tilltest

#endif  // VEK_TESTS_TILLORA_WIN_WINDOW_DRIVER_H_
