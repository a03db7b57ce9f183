// The pad's frames out: built from a header, a body and a step's
// modifiers, logged and written to the port.
#ifndef VEK_TOOLS_PINPADSIM_SEND_H_
#define VEK_TOOLS_PINPADSIM_SEND_H_

#include <string>
#include <vector>

#include "pad.h"
#include "script.h"

namespace pinpadsim {

// The header of a received payload (at least kHeaderSize bytes).
Header HeaderOf(const std::string& payload);

// Sends a frame on `path` (unless `mods` say otherwise) and logs it as
// "tx ... WHAT DETAILS".
void SendFrame(Pad& pad, int path, const Header& h, const std::string& body, const char* what,
               const std::string& details, const FrameMods* mods = nullptr);

// Writes bytes as they are, not in a frame.
void SendBytes(Pad& pad, const std::string& bytes, int64_t now);

// Fields joined by FS.
std::string JoinFs(const std::vector<std::string>& fields);
// The body of a final answer: LEAD FS CODE FS TEXT.
std::string AckBody(unsigned char lead, const std::string& code, const std::string& text);

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_SEND_H_
