/*
 * Shows a blocking system-modal warning box with one OK button; null strings show empty.
 */
#include <windows.h>

#include "platform/msgbox.h"

namespace platform {

void ShowMessageBox(const char* caption, const char* text) {
  MessageBoxA(nullptr, text != nullptr ? text : "", caption != nullptr ? caption : "",
              MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
}

}  // namespace platform
