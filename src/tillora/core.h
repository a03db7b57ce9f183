// The state and operations behind App: the main window's sequences, the
// close rules, the menu's events and the bank calls. Reachable by the
// tests and the headless driver.
#ifndef VEK_TILLORA_CORE_H_
#define VEK_TILLORA_CORE_H_

#include <string>

#include "tillora/bank_library.h"
#include "tillora/dialog.h"
#include "tillora/file_interface.h"
#include "tillora/menu.h"
#include "tillora/screen.h"
#include "tillora/settings.h"
#include "records/trans_block.h"

namespace tillora {

enum class CloseEvent { kEsc, kSuccess, kFocusLoss, kHotKey, kCloseButton };
enum class CloseAction { kStay, kClose, kHide };

// What the window does on an event under giCloseMode.
CloseAction CloseRule(CloseEvent event, int close_mode);
// Whether the event writes the cancel response first in run mode 2.
bool CloseEventCancels(CloseEvent event);

// The caption of the main window.
inline constexpr char kCaption[] = "Vekora收银软件 电子签名版：V2.0.2";

class Core {
 public:
  Core(Screen* screen, BankLibrary* bank, const std::string& program_dir);

  // Files of the program folder.
  std::string File(const char* name) const;

  void Create();
  bool Show();
  void Destroy();
  void DispatchRequest();
  void FocusTick(bool active);
  int KeyPress(int ch, Control focused, const std::string& text);
  int KeyDown(int vk, Control focused);
  void MenuButton(int page, int place);
  void PageButton(int page, int which);
  int MapKey(int code) const;

  // The close rule for an event (the cancel response included).
  void ApplyCloseRule(CloseEvent event);
  // switchWindow(1).
  void HideWindow();
  void ClearTrack();
  void WriteTermFlag(const char* word);
  // writeResponse; false (and a status line) when nothing was written.
  bool WriteResponseFile(int kind);
  bool ResponseExists() const;

  void NumberEnter(const std::string& text);
  void InitButtons();
  void LockMenu();
  void RefreshMenu(bool signed_on);

  void DoBanktrans(const std::string& entry);
  void DoBankall(const std::string& entry);
  void DoSignOn();
  void PrintCmd();
  void RunEntry(int index);

  // The parts.
  Screen* screen;
  BankLibrary* bank;
  std::string program_dir;
  Settings settings;
  TransNames names;
  Menu menu;
  records::TransBlock block{};
  DialogResults dialog;
  std::string request = kNoRequestPattern;
  char request_type = 'X';
  bool signed_on = true;
  bool hidden = false;
  bool busy = false;

 private:
  void Status(const std::string& line);
  // The call step around banktrans; true on success.
  bool CallBanktrans();
  void FailureLine(const std::string& entry);
  void RunDialog(DialogKind kind, const std::string& preset);
  bool Refuse(const std::string& text);
  // Runs the refund dialog and checks its entries: the amount within the
  // refund limit of pos.ini, a full reference and date. False (refused)
  // when they do not pass.
  bool RunRefundDialog(const std::string& preset);
  bool ReadTransType(const std::string& section, const char* key, const char* fallback, int* value, std::string* text);
  void StartBlock(int trans_type);
  bool FillFromDialog(int dialog_type);

  int last_ret_ = 0;
};

}  // namespace tillora

#endif  // VEK_TILLORA_CORE_H_
