// A PIN pad's host-bound body may be of any length and bytes, the TPDU of
// pos.ini any text: the host message stays inside its buffer, carries the
// body's length in its first two bytes and the body after them, the first
// five bytes replaced by the packed TPDU unless the TPDU is all zeros or
// they are five spaces; a body too long for the buffer gives -1.
//
// Input: the TPDU field (eleven bytes, cut at the first NUL), then the
// body.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carvex/host_call.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (static_cast<unsigned char>(c) < '0') return 0;
  return -1;  // any other character: its value is the code's own affair
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  char tpdu[11];
  std::memcpy(tpdu, data, 10);
  tpdu[10] = '\0';
  const std::vector<uint8_t> body(data + 11, data + size);
  const int len = static_cast<int>(body.size());

  std::vector<uint8_t> buf(carvex::kHostBufferSize, 0xA5);
  // A frame's body always has an address, even when it is empty.
  static const uint8_t kNone = 0;
  const int n = carvex::BuildHostMessage(body.empty() ? &kNone : body.data(), len, tpdu, buf.data());
  if (len > carvex::kHostBufferSize - 2) {
    Check(n == -1);
    return 0;
  }
  Check(n == len + 2 && ((buf[0] << 8) | buf[1]) == len);
  const bool keep =
      std::strncmp(tpdu, "0000000000", 10) == 0 || (len >= 5 && std::memcmp(body.data(), "     ", 5) == 0);
  const size_t from = keep ? 0 : 5;
  if (body.size() > from) Check(std::memcmp(buf.data() + 2 + from, body.data() + from, body.size() - from) == 0);
  if (!keep) {
    // The TPDU's characters, missing ones as '0', two to a byte.
    char digits[10];
    std::memset(digits, '0', sizeof digits);
    std::memcpy(digits, tpdu, strnlen(tpdu, 10));
    for (int i = 0; i < 5; ++i) {
      const int hi = Nibble(digits[2 * i]);
      const int lo = Nibble(digits[2 * i + 1]);
      if (hi >= 0 && lo >= 0 && 2 + i < n) Check(buf[2 + i] == (hi << 4 | lo));
    }
  }
  return 0;
}
