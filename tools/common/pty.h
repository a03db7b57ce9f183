// A raw pseudo-terminal for a simulator that plays a serial device.
#ifndef VEK_TOOLS_COMMON_PTY_H_
#define VEK_TOOLS_COMMON_PTY_H_

#include <string>
#include <string_view>

namespace simcommon {

// A pseudo-terminal: its non-blocking master, and a non-blocking
// descriptor of its slave, which keeps the master from reporting a hang-up
// while nobody else has the slave open. The line keeps the system's
// settings. On failure returns false with a reason.
bool OpenPty(int* master, int* kept_slave, std::string* slave_name, std::string* error);

// OpenPty with the line in raw mode.
bool OpenRawPty(int* master, int* kept_slave, std::string* slave_name, std::string* error);

// Writes all of `bytes` to the non-blocking `fd`, waiting for room as
// needed, for at most `limit_ms` in all. False on an error or when the
// time runs out.
bool WriteAll(int fd, std::string_view bytes, int limit_ms);

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_PTY_H_
