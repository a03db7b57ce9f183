#include <windows.h>

#include <string>

#include "child.h"

namespace faultmatrix {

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
