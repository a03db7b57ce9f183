// Text helpers used across the kit: trimming, leading numbers, FS-separated
// fields, fixed width fields and cutting GBK texts at character boundaries.
#ifndef VEK_COMMON_TEXT_H_
#define VEK_COMMON_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Field separator of PIN pad bodies.
inline constexpr char kFs = 0x1C;

// `text` without its leading characters that are in `lead` and its
// trailing ones that are in `trail`.
std::string_view TrimView(std::string_view text, std::string_view lead, std::string_view trail);

// `text` without the characters of `set` at either end.
inline std::string_view TrimView(std::string_view text, std::string_view set = " ") { return TrimView(text, set, set); }

// `text` without leading and trailing spaces, as a string of its own (for
// texts that do not outlive the call).
std::string Trimmed(std::string_view text);

// A line read from a file as a C text: up to its first NUL, without leading
// spaces and without trailing spaces, CR and LF.
std::string_view TrimLine(std::string_view line);

// Removes leading and trailing spaces (only ' ') in place.
void TrimSpaces(char* text);

// The leading decimal number of a text as atoi reads it (white space, an
// optional sign, digits up to the first other character; 0 without
// digits), held inside the range of int.
int LeadingInt(std::string_view text);

// Length of the longest prefix of `text` that holds at most `max_bytes`
// bytes and does not end inside a double-byte GBK character.
size_t GbkPrefixLength(std::string_view text, size_t max_bytes);

// Copies field `n` (counted from 1) of the FS-separated `buf` into `out`
// without separators, NUL-terminated and cut to out_size - 1 bytes at a GBK
// character boundary. The last field may end at the buffer's end without
// FS. Returns the length stored, or -1 when the buffer has fewer than n
// fields (out is then an empty text when out_size > 0).
int GetFsField(int n, const char* buf, size_t len, char* out, size_t out_size);

// Stores `src` (up to its first NUL or src.size()) into a field of
// `width` characters followed by a NUL: cut at a GBK character boundary,
// the rest of the field filled with NULs. `dst` holds width + 1 bytes.
void SetTextField(char* dst, size_t width, std::string_view src);

// The text of a NUL-terminated field of `width` characters (stops at the
// first NUL, never reads past width bytes).
std::string_view FieldText(const char* field, size_t width);

// Stores `src` into a blank-padded field of exactly `width` bytes without a
// terminator, cut at a GBK character boundary.
void SetBlankField(char* dst, size_t width, std::string_view src);

// Stores `src` into a blank-padded field of exactly `width` bytes without a
// terminator, cut at `width` bytes even inside a double-byte character.
void SetBlankBytes(char* dst, size_t width, std::string_view src);

// Stores `src` into a field of exactly `width` bytes without a terminator,
// cut at a GBK character boundary, the rest of the field NULs (so that a
// shorter value never shows the tail of an earlier one).
void SetFixedField(char* dst, size_t width, std::string_view src);

// SetTextField, SetFixedField and FieldText over a whole array: the text
// fields hold N - 1 characters and their NUL, the fixed ones N bytes.
template <size_t N>
void PutText(char (&dst)[N], std::string_view src) {
  SetTextField(dst, N - 1, src);
}
template <size_t N>
void PutFixed(char (&dst)[N], std::string_view src) {
  SetFixedField(dst, N, src);
}
template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
  return FieldText(field, N);
}

// Replaces every NUL byte of buf[0..n) by a space.
void NulsToSpaces(char* buf, size_t n);

}  // namespace common

#endif  // VEK_COMMON_TEXT_H_
