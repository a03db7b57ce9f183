// The cashier's main window TfrmMain: the screen of the core's App. It
// lays out the login fields, the three menu pages and the status box,
// forwards every key, click, timer, hot key and restore request to the App
// and carries out what the App asks of the screen.
#ifndef VEK_TILLORA_WIN_MAIN_WINDOW_H_
#define VEK_TILLORA_WIN_MAIN_WINDOW_H_

#include <windows.h>
// The screen interface has a MessageBox of its own.
#undef MessageBox

#include <memory>
#include <string>

#include "tillora/app.h"
#include "tillora/menu_view.h"
#include "tillora/screen.h"
#include "tillora/win/forms.h"

namespace tillora::win {

class MainWindow : public Form, public tillora::Screen {
 public:
  MainWindow() = default;
  ~MainWindow() override;

  // Creates the window (hidden) and the App on it, runs the create
  // sequence and shows the window. False when the window cannot be made.
  bool Start(tillora::BankLibrary* bank, const std::string& program_dir);
  // Runs the messages until the window has closed.
  int Run();

  // tillora::Screen
  void SetCaption(const std::string& caption) override;
  int ScreenWidth() override;
  void ClearStatus() override;
  void AddStatus(const std::string& line) override;
  void SetLabel2(const std::string& text, bool small) override;
  void ShowMenu(const tillora::MenuView& menu) override;
  void SetNumberEntry(const std::string& text) override;
  void SetNumberEntryReadOnly(bool read_only) override;
  void SetOperatorText(const std::string& text) override;
  void SetPasswordText(const std::string& text) override;
  void SetLoginVisible(bool visible) override;
  void SetFocus(tillora::Control control) override;
  void Repaint() override;
  void RunDialog(tillora::Dialog& dialog) override;
  void MessageBox(const std::string& caption, const std::string& text) override;
  void Close() override;
  void Hide() override;
  void BringToFront() override;
  void StartDispatchTimer(int ms) override;
  void StopDispatchTimer() override;
  void StartFocusTimer(int ms) override;
  bool RegisterCloseHotKey(int virtual_key) override;
  void PrintSlip(const tillora::SlipReport& report) override;

 protected:
  bool OnKeyDown(HWND control, WPARAM& key) override;
  bool OnKeyPress(HWND control, WPARAM& key) override;
  void OnCommand(int id, HWND control, int code) override;
  void OnTimer(UINT_PTR id) override;
  void OnClose() override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  void OnDestroyed() override;

 private:
  void BuildControls();
  void Layout();
  // Shows the window centred, in front, and runs the show sequence.
  void ShowAndRunShowSequence();
  // Back from the hidden, minimised state (message 5120).
  void Restore();
  // A visible window asked to come forward (message 5120): to the front,
  // then the pending messages.
  void ComeForward();
  // Destroy sequence, then the window goes and the message loop ends.
  void Finish();
  tillora::Control ControlOf(HWND control) const;
  // AddStatus, unless the status box already ends with `line`.
  void AddStatusOnce(const std::string& line);
  HFONT MenuFont(int points);

  std::unique_ptr<tillora::App> app_;
  HWND prev_window_ = nullptr;
  ATOM hot_key_atom_ = 0;
  bool hot_key_registered_ = false;
  bool hidden_ = false;
  bool closing_ = false;
  bool finished_ = false;
  int slips_printed_ = 0;
  int dialogs_open_ = 0;

  HWND top_ = nullptr, label2_ = nullptr, bottom_ = nullptr, status_ = nullptr, logo_ = nullptr, adv_ = nullptr;
  LabelledEdit oper_, pwd_, number_;
  HWND pages_[tillora::kPages] = {};
  HWND buttons_[tillora::kPages][tillora::kPlacesPerPage] = {};
  HWND page_buttons_[tillora::kPages][2] = {};
  HFONT label2_big_ = nullptr, label2_small_ = nullptr;
  HFONT menu_fonts_[2] = {};  // 12 and 14 points
  int page_width_ = 0, page_height_ = 0;
  bool login_visible_ = true;
};

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_MAIN_WINDOW_H_
