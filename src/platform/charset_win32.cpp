#include <windows.h>

#include "platform/charset.h"

namespace platform {

namespace {

constexpr UINT kGbkCodePage = 936;

}  // namespace

TextEncoding TerminalEncoding() { return GetConsoleOutputCP() == CP_UTF8 ? TextEncoding::kUtf8 : TextEncoding::kGbk; }

uint32_t GbkPairCodePoint(uint8_t lead, uint8_t trail) {
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail == 0x7F || trail > 0xFE) return 0;
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t out[2] = {};
  // The pair must make exactly one character of the code page.
  if (MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, in, 2, out, 2) != 1) return 0;
  return static_cast<uint32_t>(out[0]);
}

}  // namespace platform
