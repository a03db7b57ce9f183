// The cashier desk program without its windows: every behaviour of the
// main window, the menu, the dialogs, the file interface and the bank
// calls. A front (the Windows window, the headless driver) creates one
// App with its Screen and forwards the window's events to it.
//
// Event order a front keeps: OnCreate once; OnShow each time the window
// becomes visible (start-up and every restore after Screen::Hide); the
// timer, hot-key, key and button events while it runs; OnDestroy once
// when the window closes (after Screen::Close or when the front closes).
#ifndef VEK_TILLORA_APP_H_
#define VEK_TILLORA_APP_H_

#include <memory>
#include <string>

#include "tillora/screen.h"
#include "tillora/settings.h"

namespace tillora {

class BankLibrary;
class Core;

class App {
 public:
  // `program_dir`: the program's folder, without a trailing separator.
  App(Screen* screen, BankLibrary* bank, const std::string& program_dir);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Create sequence: settings, caption, focus watch, close hot key, the
  // opening status lines.
  void OnCreate();
  // Show sequence. False when the program must end (a message box has been
  // shown and Screen::Close asked for).
  bool OnShow();
  // The one-shot request dispatch timer.
  void OnDispatchTimer();
  // Focus watch tick; `active`: tillora is the active application.
  void OnFocusTick(bool active);
  // The close hot key.
  void OnHotKey();
  // A character typed in the main window (key preview), with the control
  // that has the focus and its text before the key. Returns the character
  // the control should take after remapping, 0 when it is consumed.
  int OnKeyPress(int ch, Control focused, const std::string& text);
  // A key-down in the main window (virtual-key code). Returns the code
  // after remapping, 0 when consumed (a key remapped to Esc).
  int OnKeyDown(int vk, Control focused);
  // Click of the menu button at `place` (0..9) of `page` (0..2).
  void OnMenuButton(int page, int place);
  // Click of a page button: `which` 0 is the "11" button, 1 the "12" one.
  void OnPageButton(int page, int which);
  // Destroy sequence.
  void OnDestroy();

  // Remapping through key.Ini (read afresh for every key).
  int MapKey(int code) const;

  const Settings& settings() const;
  bool signed_on() const;
  // The core's parts, for the tests and the headless driver.
  Core& core();

 private:
  std::unique_ptr<Core> core_;
};

}  // namespace tillora

#endif  // VEK_TILLORA_APP_H_
