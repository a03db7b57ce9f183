#include <iconv.h>

#include <cstdlib>

#include "platform/charset.h"

namespace platform {

namespace {

// One conversion descriptor per thread, opened on first use: a descriptor
// is not to be shared between threads, and opening one per character
// would cost more than the conversion.
class Converter {
 public:
  Converter() : cd_(iconv_open("UTF-32LE", "GBK")) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  uint32_t Pair(uint8_t lead, uint8_t trail) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = sizeof in;
    size_t ol = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // The pair must make exactly one character.
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 4) return 0;
    return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
  }

 private:
  iconv_t cd_;
};

}  // namespace

TextEncoding TerminalEncoding() {
  return LocaleNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")) ? TextEncoding::kUtf8
                                                                                              : TextEncoding::kGbk;
}

uint32_t GbkPairCodePoint(uint8_t lead, uint8_t trail) {
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail == 0x7F || trail > 0xFE) return 0;
  thread_local Converter converter;
  return converter.Pair(lead, trail);
}

}  // namespace platform
