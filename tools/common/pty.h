// A raw pseudo-terminal for a simulator that plays a serial device.
#ifndef VEK_TOOLS_COMMON_PTY_H_
#define VEK_TOOLS_COMMON_PTY_H_

#include <string>

namespace simcommon {

// A pseudo-terminal in raw mode: its non-blocking master, and its slave
// kept open so that the master does not report a hang-up while nobody else
// has the slave open. On failure returns false with a reason.
bool OpenRawPty(int* master, int* kept_slave, std::string* slave_name, std::string* error);

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_PTY_H_
