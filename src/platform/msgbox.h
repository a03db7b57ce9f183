// Message boxes for the cashier.
#ifndef VEK_PLATFORM_MSGBOX_H_
#define VEK_PLATFORM_MSGBOX_H_

namespace platform {

// Shows `text` under `caption` (GBK) and waits for the cashier to close it:
// a system-modal warning box on Windows. Where there is no window system
// the line "caption: text" goes to standard error and the call returns at
// once.
void ShowMessageBox(const char* caption, const char* text);

}  // namespace platform

#endif  // VEK_PLATFORM_MSGBOX_H_
