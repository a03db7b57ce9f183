#include "platform/hint_window.h"

namespace platform {

// No window system: the window is an invisible holder of its texts, so the
// engine runs the same steps and tests can read what it would show.
bool HintWindow::Create(bool visible, const char* caption) {
  exists_ = true;
  visible_ = visible;
  caption_ = caption != nullptr ? caption : "";
  text_ = "Static";
  return true;
}

void HintWindow::ShowHint(const char* text) {
  if (exists_) text_ = text != nullptr ? text : "";
}

void HintWindow::SetCaption(const char* caption) {
  if (exists_) caption_ = caption != nullptr ? caption : "";
}

void HintWindow::Destroy() {
  exists_ = false;
  visible_ = false;
}

bool DispatchPendingMessages(int* /*quit_code*/) { return false; }

void RepostQuit(int /*code*/) {}

}  // namespace platform
