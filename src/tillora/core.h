// The state and operations behind App: the main window's sequences, the
// close rules, the menu's events and the bank calls. Reachable by the
// tests and the headless driver.
#ifndef VEK_TILLORA_CORE_H_
#define VEK_TILLORA_CORE_H_

#include <string>
#include <string_view>

#include "tillora/bank_library.h"
#include "tillora/dialog.h"
#include "tillora/file_interface.h"
#include "tillora/menu.h"
#include "tillora/screen.h"
#include "tillora/settings.h"
#include "records/bank_records.h"
#include "records/trans_block.h"

namespace tillora {

enum class CloseEvent { kEsc, kSuccess, kFocusLoss, kHotKey, kCloseButton };
enum class CloseAction { kStay, kClose, kHide };

// What the window does on an event under giCloseMode.
CloseAction CloseRule(CloseEvent event, int close_mode);
// Whether the event writes the cancel response first in run mode 2.
bool CloseEventCancels(CloseEvent event);

// Codes of a bank call after which nobody knows whether money moved: the
// pad or the host may have approved. The till checks its last transaction.
bool IsUnknownOutcome(std::string_view code);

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
  // The cancel kind says the show's telling bank call code, when one was
  // made, and an approval not yet written goes instead of any cancel. A
  // result that cannot be written is held and written at the next try.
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
  // The code of this show's failed bank call that tells the till most:
  // empty when no call was made.
  std::string outcome_code;
  // An approval's response that could not be written yet.
  std::string held_result;
  // A show that arrived during a bank call, run when the operation ends.
  bool show_held = false;
  bool closing = false;

 private:
  void Status(const std::string& line);
  void CloseWindow();
  // Answers an earlier request that is still unanswered: an approval held
  // in memory, or a request kept by a program that ended mid-sale. True
  // when this show must leave the response file and the next request be.
  bool AnswerEarlierRequest();
  // The show's checks of the program folder and the old slip; false when
  // the program must end.
  bool ShowChecks();
  // readRequest of the show and the request shown.
  void ShowRequest();
  // readRequest, with the request kept until it is answered.
  bool TakeRequest();
  // Removes the kept request once its response is written.
  void DropPending();
  // Notes the code of a failed bank call (see outcome_code).
  void NoteOutcome();
  // Runs a show held during the operation that ends.
  void RunHeldShow();
  struct Operation {
    explicit Operation(Core* c) : core(c) {}
    ~Operation() { core->RunHeldShow(); }
    Core* core;
  };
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
  void StartBankRequest(const char* code, records::BankRequest* req);
  bool FillBankallDialog(bool refund, records::BankRequest* req, std::string* amount);
  bool CallBankall(const records::BankRequest& req);
  void FinishApproved(const std::string& entry);
  bool FillFromDialog(int dialog_type);

  int last_ret_ = 0;
  bool running_held_show_ = false;
};

}  // namespace tillora

#endif  // VEK_TILLORA_CORE_H_
