#include <windows.h>

#include <climits>
#include <string>

#include "platform/process.h"

namespace platform {

bool RunAndWait(const std::string& path, int* exit_code) {
  if (path.empty()) return false;

  // The command line is the quoted program path alone: the child sees no
  // arguments even when the path has spaces (a NULL command line would be
  // the unquoted path, split at each space into arguments).
  std::string command_line = "\"" + path + "\"";

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  CloseHandle(info.hThread);

  int code = INT_MIN;
  if (WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0) {
    DWORD status = 0;
    if (GetExitCodeProcess(info.hProcess, &status)) code = static_cast<int>(status);
  }
  CloseHandle(info.hProcess);
  if (exit_code != nullptr) *exit_code = code;
  return true;
}

}  // namespace platform
