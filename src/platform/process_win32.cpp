#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/process.h"

namespace platform {

namespace {

// How long a terminated child is given to be gone.
constexpr DWORD kReapMs = 2000;

// A wait of `ms` as the system takes it: never INFINITE.
DWORD WaitMs(int64_t ms) {
  if (ms <= 0) return 0;
  if (ms >= static_cast<int64_t>(INFINITE)) return INFINITE - 1;
  return static_cast<DWORD>(ms);
}

}  // namespace

RunEnd RunAndWait(const std::string& path, int64_t timeout_ms, int* exit_code) {
  if (path.empty()) return RunEnd::kNotStarted;

  // The command line is the quoted program path alone: the child sees no
  // arguments even when the path has spaces (a NULL command line would be
  // the unquoted path, split at each space into arguments).
  std::string command_line = "\"" + path + "\"";

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return RunEnd::kNotStarted;
  }
  CloseHandle(info.hThread);

  const DWORD waited = WaitForSingleObject(info.hProcess, WaitMs(timeout_ms));
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, kReapMs);
    CloseHandle(info.hProcess);
    return RunEnd::kTimedOut;
  }
  int code = INT_MIN;
  DWORD status = 0;
  if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(info.hProcess, &status)) code = static_cast<int>(status);
  CloseHandle(info.hProcess);
  if (exit_code != nullptr) *exit_code = code;
  return RunEnd::kExited;
}

}  // namespace platform
