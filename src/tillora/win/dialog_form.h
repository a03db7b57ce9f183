// An entry dialog on the screen: the window of one of the core's dialog
// models, shown modally. The model holds every field's text and key rule;
// this form forwards each key to it and redraws the fields after each key.
#ifndef VEK_TILLORA_WIN_DIALOG_FORM_H_
#define VEK_TILLORA_WIN_DIALOG_FORM_H_

#include <windows.h>

#include <vector>

#include "tillora/dialog.h"
#include "tillora/win/forms.h"

namespace tillora::win {

class DialogForm : public Form {
 public:
  explicit DialogForm(tillora::Dialog& dialog) : dialog_(dialog) {}

  // Builds the window, shows it modally over `owner` and returns once the
  // model is closed (by its keys, or the close box as Esc).
  void Run(HWND owner);

 protected:
  bool OnKeyDown(HWND control, WPARAM& key) override;
  bool OnKeyPress(HWND control, WPARAM& key) override;
  void OnCommand(int id, HWND control, int code) override;
  void OnClose() override;

 private:
  bool Build(HWND owner);
  int FieldOf(HWND control) const;
  // Puts the model's texts, enabled states and focus on the screen.
  void Sync();

  tillora::Dialog& dialog_;
  std::vector<HWND> edits_;
  HWND hint_ = nullptr;
  bool syncing_ = false;
};

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_DIALOG_FORM_H_
