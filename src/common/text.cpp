/*
 * Implements the kit's text helpers: trimming by character sets, an atoi-like reader held inside
 * int, and copying texts into FS-separated, NUL-padded or blank-padded fields. Every copy that may
 * cut a text goes through GbkPrefixLength, so a double-byte GBK character is never split.
 * SetBlankBytes alone cuts at the raw width.
 */
#include "common/text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace common {

namespace {
// A lead byte counts as a two-byte character only when another byte follows it in the text, which
// GbkPrefixLength checks.
bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
}  // namespace

std::string_view TrimView(std::string_view text, std::string_view lead, std::string_view trail) {
  size_t b = text.find_first_not_of(lead);
  // A text made only of lead characters becomes empty; find_last_not_of then gives npos, so the
  // result is empty too.
  if (b == std::string_view::npos) b = text.size();
  text.remove_prefix(b);
  size_t e = text.find_last_not_of(trail);
  return text.substr(0, e == std::string_view::npos ? 0 : e + 1);
}

std::string Trimmed(std::string_view text) { return std::string(TrimView(text)); }

// Cutting at the first NUL first means bytes after a C terminator in a read buffer never count.
std::string_view TrimLine(std::string_view line) { return TrimView(line.substr(0, line.find('\0')), " ", " \r\n"); }

void TrimSpaces(char* text) {
  if (text == nullptr) return;
  std::string_view t = TrimView(text);
  // memmove, because the trimmed view lies inside the same buffer.
  std::memmove(text, t.data(), t.size());
  text[t.size()] = '\0';
}

int LeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Held at INT_MAX + 1, so that the negative side reaches INT_MIN.
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Example: "99999999999" would pass INT_MAX; it is held at 2147483648, so "-" gives INT_MIN
    // and no sign gives INT_MAX.
    if (v > INT_MAX) v = INT_MAX + 1LL;
  }
  if (negative) v = -v;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

size_t GbkPrefixLength(std::string_view text, size_t max_bytes) {
  // A text that fits is taken whole, even when its last byte is a lead byte.
  if (text.size() <= max_bytes) return text.size();
  size_t i = 0;
  while (i < max_bytes) {
    // Example: max_bytes 4 over "a" and two GBK characters (5 bytes): i goes 1, then 3; the next
    // step of 2 would reach 5, so the result is 3.
    size_t step = (IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    if (i + step > max_bytes) break;
    i += step;
  }
  return i;
}

int GetFsField(int n, const char* buf, size_t len, char* out, size_t out_size) {
  if (out != nullptr && out_size > 0) out[0] = '\0';
  if (n < 1 || buf == nullptr) return -1;
  size_t start = 0;
  for (int field = 1; field < n; ++field) {
    const void* fs = std::memchr(buf + start, kFs, len - start);
    if (fs == nullptr) return -1;
    start = static_cast<size_t>(static_cast<const char*>(fs) - buf) + 1;
  }
  const void* fs = std::memchr(buf + start, kFs, len - start);
  size_t end = fs != nullptr ? static_cast<size_t>(static_cast<const char*>(fs) - buf) : len;
  // Without an output buffer, the field is still checked to exist and 0 is returned.
  if (out == nullptr || out_size == 0) return 0;
  size_t take = GbkPrefixLength(std::string_view(buf + start, end - start), out_size - 1);
  std::memcpy(out, buf + start, take);
  out[take] = '\0';
  return static_cast<int>(take);
}

void SetTextField(char* dst, size_t width, std::string_view src) {
  size_t nul = src.find('\0');
  if (nul != std::string_view::npos) src = src.substr(0, nul);
  size_t take = GbkPrefixLength(src, width);
  if (take > 0) std::memcpy(dst, src.data(), take);
  // width + 1 - take bytes are cleared, so dst[width] always ends the text.
  std::memset(dst + take, 0, width + 1 - take);
}

std::string_view FieldText(const char* field, size_t width) {
  const void* nul = std::memchr(field, '\0', width);
  size_t len = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
  return std::string_view(field, len);
}

void SetBlankField(char* dst, size_t width, std::string_view src) {
  size_t take = GbkPrefixLength(src, width);
  if (take > 0) std::memcpy(dst, src.data(), take);
  std::memset(dst + take, ' ', width - take);
}

void SetBlankBytes(char* dst, size_t width, std::string_view src) {
  std::memset(dst, ' ', width);
  if (!src.empty()) std::memcpy(dst, src.data(), std::min(width, src.size()));
}

void SetFixedField(char* dst, size_t width, std::string_view src) {
  const size_t take = GbkPrefixLength(src, width);
  // An empty view may have no data at all (memcpy must not see nullptr).
  if (take > 0) std::memcpy(dst, src.data(), take);
  std::memset(dst + take, 0, width - take);
}

void NulsToSpaces(char* buf, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] == '\0') buf[i] = ' ';
  }
}

}  // namespace common
