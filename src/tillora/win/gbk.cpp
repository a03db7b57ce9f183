/*
 * Converts text between GBK bytes and UTF-16 using the fixed GBK code page, whatever the system's
 * ANSI code page is. Each call first asks for the output size with a null buffer, then fills a
 * buffer of that size. Empty input, or a failed size query, gives an empty string.
 */
#include "tillora/win/gbk.h"

#include <windows.h>

namespace tillora::win {

namespace {
constexpr UINT kGbk = 936;
}

std::wstring Wide(std::string_view gbk) {
  if (gbk.empty()) return std::wstring();
  int size = static_cast<int>(gbk.size());
  int n = MultiByteToWideChar(kGbk, 0, gbk.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kGbk, 0, gbk.data(), size, out.data(), n);
  return out;
}

std::string Gbk(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(kGbk, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kGbk, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace tillora::win
