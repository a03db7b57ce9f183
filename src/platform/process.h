// Starting programs.
#ifndef VEK_PLATFORM_PROCESS_H_
#define VEK_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>

namespace platform {

enum class RunEnd {
  kExited,      // the program ended on its own; its code is given
  kNotStarted,  // the program could not be started
  kTimedOut,    // the program was still running at the bound and was ended
};

// Starts the program at `path` with no arguments, the caller's current
// directory and no inherited handles, and waits at most `timeout_ms` (real
// time, whatever clock a test installed) for it to end. A program still
// running then is killed and reaped, so that no caller is held beyond the
// bound by a program that hangs (a printer port that blocks, say).
// With kExited its exit code is in *exit_code (may be nullptr):
// a POSIX child ended by signal N gives -N; a Windows child's 32-bit exit
// code is passed as is (an NTSTATUS crash code such as 0xC0000005 comes out
// negative). INT_MIN when the status could not be collected.
RunEnd RunAndWait(const std::string& path, int64_t timeout_ms, int* exit_code);

// The wait of the form above for programs that end on their own.
inline constexpr int64_t kRunWaitDefaultMs = 10 * 60 * 1000;

// RunAndWait with kRunWaitDefaultMs: false when the program could not be
// started or had to be ended at the bound.
inline bool RunAndWait(const std::string& path, int* exit_code) {
  return RunAndWait(path, kRunWaitDefaultMs, exit_code) == RunEnd::kExited;
}

}  // namespace platform

#endif  // VEK_PLATFORM_PROCESS_H_
