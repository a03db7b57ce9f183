#include <windows.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace testutil {

bool SimProcess::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  Stop();
  std::string command = program;
  for (const std::string& a : args) command += " " + a;
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  pid_ = 1;
  return true;
}

// A Unix program started from wine cannot be signalled from here; the
// simulators are started with an idle limit and end by themselves.
void SimProcess::Stop() { pid_ = -1; }

}  // namespace testutil
