// A small form layer on plain Win32: a top-level form with panels, labels,
// labelled edits, a read-only memo, push buttons with a caption and a
// hint, timers, modal showing and message dialogs. Texts are GBK.
//
// Keys go to the form first, as with key preview: the form's handlers see
// every key of every control before the control does, may change it (the
// control then sees the changed key) or swallow it. Tab and Shift+Tab move
// through the form's tab order.
#ifndef VEK_TILLORA_WIN_FORMS_H_
#define VEK_TILLORA_WIN_FORMS_H_

#include <windows.h>

#include <string>
#include <vector>

namespace tillora::win {

// Window text as GBK, and back.
std::string GetText(HWND control);
void SetText(HWND control, const std::string& text);

// A modal message dialog with one OK button; returns when it is closed.
void ShowMessage(HWND owner, const std::string& caption, const std::string& text);

struct LabelledEdit {
  HWND label = nullptr;
  HWND edit = nullptr;
};

class Form {
 public:
  Form() = default;
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Makes the top-level window of window class `class_name` (registered on
  // first use), client area `width` x `height`, hidden.
  bool CreateForm(const wchar_t* class_name, const std::string& caption, DWORD style, DWORD ex_style, int width,
                  int height, HWND owner);
  HWND hwnd() const { return hwnd_; }

  // Children of the form or of a panel; positions within `parent`.
  HWND AddPanel(HWND parent, int id, int x, int y, int w, int h, bool bevel);
  HWND AddLabel(HWND parent, int id, int x, int y, int w, int h, const std::string& text);
  HWND AddEdit(HWND parent, int id, int x, int y, int w, int h, int max_chars, bool password);
  // A label of `label_w` pixels left of the edit (the edit's id is `id`,
  // the label's id + 1000).
  LabelledEdit AddLabelledEdit(HWND parent, int id, const std::string& label, int x, int y, int label_w, int edit_w,
                               int h, int max_chars, bool password);
  // Read-only multi-line text with a vertical scroll bar, no tab stop.
  HWND AddMemo(HWND parent, int id, int x, int y, int w, int h);
  HWND AddButton(HWND parent, int id, int x, int y, int w, int h, const std::string& caption, const std::string& hint);
  void SetHint(HWND control, const std::string& hint);

  // The form keeps `font` and deletes it when the form goes.
  HFONT Keep(HFONT font);
  static void SetFont(HWND control, HFONT font);

  void SetTabOrder(std::vector<HWND> order) { tab_order_ = std::move(order); }

  // Timer by id; an interval of 0 stops it.
  void StartTimer(UINT_PTR id, unsigned interval_ms);
  void StopTimer(UINT_PTR id);

  // Client size, then centred on the screen.
  void SetClientSize(int width, int height);
  void CenterOnScreen();

  // Shows the form modally over `owner` (disabled meanwhile) and runs the
  // messages until EndModal; the form's window is destroyed afterwards.
  int ShowModal(HWND owner);
  void EndModal(int result);

 protected:
  // Key preview: `key` is the virtual key (OnKeyDown) or the character
  // (OnKeyPress) and may be changed; false swallows the key.
  virtual bool OnKeyDown(HWND /*control*/, WPARAM& /*key*/) { return true; }
  virtual bool OnKeyPress(HWND /*control*/, WPARAM& /*key*/) { return true; }
  virtual void OnCommand(int /*id*/, HWND /*control*/, int /*code*/) {}
  virtual void OnTimer(UINT_PTR /*id*/) {}
  // Close box or Alt+F4. Default: a modal form ends with IDCANCEL, any
  // other is destroyed.
  virtual void OnClose();
  // Any other message; true when handled (with *result).
  virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM, LRESULT* /*result*/) { return false; }
  virtual void OnDestroyed() {}

  bool modal() const { return modal_; }

 private:
  static LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK PanelProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK ControlProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // Key handling shared by the form and its controls; true when swallowed.
  bool PreviewKey(HWND control, UINT message, WPARAM& key);
  void Subclass(HWND control);
  void MoveFocus(HWND from, bool back);

  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  std::vector<HFONT> fonts_;
  std::vector<HWND> tab_order_;
  std::vector<HWND> memos_;
  HBRUSH white_ = nullptr;
  bool modal_ = false;
  bool modal_done_ = false;
  int modal_result_ = 0;
};

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_FORMS_H_
