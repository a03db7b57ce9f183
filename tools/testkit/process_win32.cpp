/*
 * Starts a program with CreateProcessA and holds its process handle in handle_ until Wait sees it
 * end, Stop lets go of it or Kill ends it. The command line is the quoted program followed by the
 * arguments joined with single spaces, themselves unquoted. Stop sends nothing to the program: it
 * only closes the handle, so it always returns nothing and the program goes on running. Kill and
 * Wait are the only calls here that end with the program gone.
 */
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "testkit.h"

namespace testkit {

bool Process::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                    const std::string& err) {
  Stop();
  std::string command = "\"" + program + "\"";
  for (const std::string& a : args) command += " " + a;
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  HANDLE err_file = INVALID_HANDLE_VALUE;
  if (!err.empty()) {
    // The file handle is made inheritable, and handles are inherited only when an err file is
    // named, so the child can write its standard error there.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    err_file = CreateFileA(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (err_file == INVALID_HANDLE_VALUE) return false;
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = err_file;
  }
  PROCESS_INFORMATION pi;
  BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, err.empty() ? FALSE : TRUE, 0, nullptr,
                                dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  // By now the child holds its own copy of the handle, so this one is closed whether or not the
  // start worked.
  if (err_file != INVALID_HANDLE_VALUE) CloseHandle(err_file);
  if (!started) return false;
  // Only the process handle is kept; the thread handle is not needed.
  CloseHandle(pi.hThread);
  handle_ = pi.hProcess;
  return true;
}

std::optional<int> Process::Wait(int ms) {
  if (handle_ == nullptr) return std::nullopt;
  // A timeout or a failed wait leaves the handle open and reports the program as still running.
  if (WaitForSingleObject(static_cast<HANDLE>(handle_), static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(handle_), &code);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  return static_cast<int>(code);
}

std::optional<int> Process::Stop() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  return std::nullopt;
}

void Process::Kill() {
  if (handle_ == nullptr) return;
  // 137 becomes the program's exit code.
  TerminateProcess(static_cast<HANDLE>(handle_), 137);
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

}  // namespace testkit
