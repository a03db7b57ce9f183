// Starting programs.
#ifndef VEK_PLATFORM_PROCESS_H_
#define VEK_PLATFORM_PROCESS_H_

#include <string>

namespace platform {

// Starts the program at `path` with no arguments, the caller's current
// directory and no inherited handles, and waits until it ends.
// Returns false when it cannot be started; otherwise true with its exit
// code in *exit_code (may be nullptr).
// A POSIX child ended by signal N gives -N; a Windows child's 32-bit exit
// code is passed as is (an NTSTATUS crash code such as 0xC0000005 comes out
// negative). INT_MIN when the status could not be collected.
bool RunAndWait(const std::string& path, int* exit_code);

}  // namespace platform

#endif  // VEK_PLATFORM_PROCESS_H_
