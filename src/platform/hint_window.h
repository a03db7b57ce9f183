// The engine's hint window: a small modeless, topmost, centred window that
// tells the cashier what a transaction waits for. On Windows a dialog made
// from template 4000 of the module holding this code (the engine's
// resources); where there is no window system an invisible holder that keeps
// the caption and the text.
#ifndef VEK_PLATFORM_HINT_WINDOW_H_
#define VEK_PLATFORM_HINT_WINDOW_H_

#include <string>

namespace platform {

// Identifier of the dialog template and of its one text control.
inline constexpr int kHintTemplateId = 4000;
inline constexpr int kHintTextId = 4000;

class HintWindow {
 public:
  HintWindow() = default;
  ~HintWindow() { Destroy(); }
  HintWindow(const HintWindow&) = delete;
  HintWindow& operator=(const HintWindow&) = delete;

  // Makes the window without a parent, shown or hidden, with `caption`
  // (GBK). False when it cannot be made.
  bool Create(bool visible, const char* caption);
  // Puts `text` (GBK) into the text control and repaints at once.
  void ShowHint(const char* text);
  void SetCaption(const char* caption);
  void Destroy();

  bool exists() const { return exists_; }
  bool visible() const { return visible_; }
  const std::string& caption() const { return caption_; }
  const std::string& text() const { return text_; }

 private:
  [[maybe_unused]] void* handle_ = nullptr;  // HWND on Windows
  bool exists_ = false;
  bool visible_ = false;
  std::string caption_;
  std::string text_;
};

// Removes and dispatches every message waiting in the calling thread's
// queue, until it is empty or a quit message is met. A quit message is
// removed and not dispatched: the function returns true with its exit code.
bool DispatchPendingMessages(int* quit_code);

// Puts a quit message with `code` into the calling thread's queue again.
void RepostQuit(int code);

}  // namespace platform

#endif  // VEK_PLATFORM_HINT_WINDOW_H_
