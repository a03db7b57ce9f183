// The system's texts are GBK; a terminal or a page may want UTF-8. The
// encoding a terminal shows and the conversion from GBK live here, since
// POSIX has iconv and the locale while Windows has code pages.
#ifndef VEK_PLATFORM_CHARSET_H_
#define VEK_PLATFORM_CHARSET_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class TextEncoding { kGbk, kUtf8 };

// What the locale variables say, in POSIX precedence (the first one set
// and not empty counts): UTF-8 when it names "UTF-8" or "utf8" in any case.
// Any of them may be null.
bool LocaleNamesUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The encoding the program's terminal shows: on POSIX from the locale
// variables, on Windows from the console's output code page (65001 UTF-8,
// anything else GBK). GBK when nothing says UTF-8.
TextEncoding TerminalEncoding();

// The Unicode code point of the double-byte GBK character lead, trail, or 0
// when the pair is none.
uint32_t GbkPairCodePoint(uint8_t lead, uint8_t trail);

// GBK text as UTF-8: ASCII as it is, each double-byte character converted,
// every other byte (a stray lead byte, a pair that maps to nothing, a lead
// byte cut off at the end) as '?'.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace platform

#endif  // VEK_PLATFORM_CHARSET_H_
