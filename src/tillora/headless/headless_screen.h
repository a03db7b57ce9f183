// A Screen without windows: it keeps what a window would show, answers
// dialogs from a list of answers, and can echo the status box to a file.
// The headless driver and the tests run the core on it.
#ifndef VEK_TILLORA_HEADLESS_HEADLESS_SCREEN_H_
#define VEK_TILLORA_HEADLESS_HEADLESS_SCREEN_H_

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "tillora/menu_view.h"
#include "tillora/screen.h"
#include "tillora/slip.h"

namespace tillora {

class HeadlessScreen : public Screen {
 public:
  // Answers for the next dialogs, one per dialog: pieces separated by ','
  // are typed into the focused field, each followed by Enter; a piece
  // "ESC" presses Esc. A dialog still open afterwards (or without an
  // answer) is left with Esc.
  std::deque<std::string> answers;
  // Status lines and message boxes are also written here when set.
  FILE* echo = nullptr;
  int screen_width = 1024;
  bool hot_key_ok = true;

  // What a window would show.
  std::string caption, label2, number_entry, oper_text, pwd_text;
  bool label2_small = false, number_read_only = false, login_visible = true;
  Control focus = Control::kOther;
  std::vector<std::string> status;
  std::vector<std::string> message_boxes;  // "caption: text"
  std::vector<std::string> dialogs;        // captions of the dialogs shown
  std::vector<SlipReport> printed;
  MenuView menu;
  bool close_requested = false, hidden = false, dispatch_pending = false;
  int focus_timer_ms = -1, repaints = 0, front_calls = 0;

  void SetCaption(const std::string& text) override { caption = text; }
  int ScreenWidth() override { return screen_width; }
  void ClearStatus() override { status.clear(); }
  void AddStatus(const std::string& line) override;
  void SetLabel2(const std::string& text, bool small) override {
    label2 = text;
    label2_small = small;
  }
  void ShowMenu(const MenuView& view) override { menu = view; }
  void SetNumberEntry(const std::string& text) override { number_entry = text; }
  void SetNumberEntryReadOnly(bool ro) override { number_read_only = ro; }
  void SetOperatorText(const std::string& text) override { oper_text = text; }
  void SetPasswordText(const std::string& text) override { pwd_text = text; }
  void SetLoginVisible(bool visible) override { login_visible = visible; }
  void SetFocus(Control c) override { focus = c; }
  void Repaint() override { ++repaints; }
  void RunDialog(Dialog& dialog) override;
  void MessageBox(const std::string& cap, const std::string& text) override;
  void Close() override { close_requested = true; }
  void Hide() override { hidden = true; }
  void BringToFront() override { ++front_calls; }
  void StartDispatchTimer(int) override { dispatch_pending = true; }
  void StopDispatchTimer() override { dispatch_pending = false; }
  void StartFocusTimer(int ms) override { focus_timer_ms = ms; }
  bool RegisterCloseHotKey(int) override { return hot_key_ok; }
  void PrintSlip(const SlipReport& report) override;

  // The status box as one text, lines ended by '\n'.
  std::string StatusText() const;
};

}  // namespace tillora

#endif  // VEK_TILLORA_HEADLESS_HEADLESS_SCREEN_H_
