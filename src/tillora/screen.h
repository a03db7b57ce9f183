// What the cashier desk program's core asks of a screen. The Windows front
// draws real windows; the headless driver keeps the state and answers
// dialogs from its options. Every text is GBK.
//
// Calls come from inside the App's event handlers, on the one thread that
// runs the program. None of them calls back into the App, except
// RunDialog, which feeds the dialog's own key events until it closes.
#ifndef VEK_TILLORA_SCREEN_H_
#define VEK_TILLORA_SCREEN_H_

#include <string>

namespace tillora {

class Dialog;       // dialog.h
struct MenuView;    // menu_view.h
struct SlipReport;  // slip.h

// Controls of the main window that take keys or the focus.
enum class Control { kOther, kNumberEntry, kOperator, kPassword };

class Screen {
 public:
  virtual ~Screen() = default;

  // Window caption (set once, at create).
  virtual void SetCaption(const std::string& caption) = 0;

  // Width of the screen in pixels (sizes the menu).
  virtual int ScreenWidth() = 0;

  // Status box mmo1: one line added at the end, or all lines removed.
  virtual void ClearStatus() = 0;
  virtual void AddStatus(const std::string& line) = 0;

  // label2. `small`: 12-point normal type instead of bold 19 px.
  virtual void SetLabel2(const std::string& text, bool small) = 0;

  // The whole menu (pages, their buttons and page buttons, sizes, the
  // visible page, the main window's size). Sent after every change.
  virtual void ShowMenu(const MenuView& menu) = 0;

  // Number entry lbledt1.
  virtual void SetNumberEntry(const std::string& text) = 0;
  virtual void SetNumberEntryReadOnly(bool read_only) = 0;

  // Login fields lbledtOper and lbledtPwd.
  virtual void SetOperatorText(const std::string& text) = 0;
  virtual void SetPasswordText(const std::string& text) = 0;
  virtual void SetLoginVisible(bool visible) = 0;

  // Gives a control the focus; kPassword also selects its whole text.
  virtual void SetFocus(Control control) = 0;

  // Paints the main window now (before a blocking bank call).
  virtual void Repaint() = 0;

  // Shows the dialog modally; returns once dialog.closed().
  virtual void RunDialog(Dialog& dialog) = 0;

  // A message dialog; returns when the cashier has closed it. An empty
  // caption means the program's title.
  virtual void MessageBox(const std::string& caption, const std::string& text) = 0;

  // Asks the main window to close once the current event returns; the
  // front then calls App::OnDestroy and ends the program.
  virtual void Close() = 0;

  // Hides the window: minimises the application, hides the main window
  // and gives the foreground back to the window that had it at start.
  // (The core has already cleared the track data.) A later restore (a
  // second start of the program) shows it again and calls App::OnShow.
  virtual void Hide() = 0;

  // Brings the application to the front (focus watch with giNOFOCUS 1).
  virtual void BringToFront() = 0;

  // One-shot request dispatch timer: App::OnDispatchTimer after `ms`.
  virtual void StartDispatchTimer(int ms) = 0;
  virtual void StopDispatchTimer() = 0;

  // Focus watch: App::OnFocusTick every `ms` (0 stops it).
  virtual void StartFocusTimer(int ms) = 0;

  // Registers the system-wide close hot key (no modifiers, the virtual-key
  // code given): App::OnHotKey on each press. False when refused.
  virtual bool RegisterCloseHotKey(int virtual_key) = 0;

  // Prints one part of the sign slip on the default printer and returns
  // when it has been sent.
  virtual void PrintSlip(const SlipReport& report) = 0;
};

}  // namespace tillora

#endif  // VEK_TILLORA_SCREEN_H_
