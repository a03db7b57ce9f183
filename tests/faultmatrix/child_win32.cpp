#include <windows.h>

#include <string>
#include <vector>

#include "child.h"

namespace faultmatrix {

Child::~Child() { Kill(); }

bool Child::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  Kill();
  std::string command = "\"" + program + "\"";
  for (const std::string& a : args) command += " " + a;
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  handle_ = pi.hProcess;
  return true;
}

bool Child::Wait(int ms, int* exit_code) {
  if (handle_ == nullptr) return false;
  if (WaitForSingleObject(static_cast<HANDLE>(handle_), static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(handle_), &code);
  *exit_code = static_cast<int>(code);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  return true;
}

void Child::Kill() {
  if (handle_ == nullptr) return;
  TerminateProcess(static_cast<HANDLE>(handle_), 137);
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

std::string GbkToUtf8(const std::string& gbk) {
  if (gbk.empty()) return gbk;
  int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  if (n <= 0) return gbk;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(), n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(m > 0 ? m : 0), '\0');
  if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

// Limits and mounts are the POSIX build's: the Windows build runs only the
// cells that need neither.
bool ApplySaleEnv(const std::string& env, const std::string&) { return env.empty(); }

}  // namespace faultmatrix
