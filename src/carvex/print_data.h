// The host's print data: the tagged items of print instructions 0x21 and
// 0x69 in a host reply, recognised by the tags configured in hubx.ini
// (section ERPDATA) and stored into the transaction context for the sign
// slip.
#ifndef VEK_CARVEX_PRINT_DATA_H_
#define VEK_CARVEX_PRINT_DATA_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace carvex {

struct TerminalConfig;
struct TransContext;

inline constexpr const char* kHubxIni = "./hubx.ini";
inline constexpr int kErpTagCount = 39;
inline constexpr size_t kErpTagMax = 127;

// The values of the 39 keys of hubx.ini, in reading order; only the first
// two characters of a value take part in comparisons. Read afresh for each
// walk: the call state holds it.
struct ErpTagTable {
  char tags[kErpTagCount][kErpTagMax + 1] = {};
};

// The key names, in reading order.
extern const char* const kErpTagKeys[kErpTagCount];

// Clears `table` and fills it from the bytes of hubx.ini (section
// ERPDATA). 0, or -k when key k (1..39) is the first one missing (logged;
// it and the keys after it stay empty).
int ParseErpTags(std::string_view hubx, ErpTagTable& table);

// ParseErpTags on hubx.ini in the current directory, read whole; a file
// that cannot be read counts as empty (-1).
int LoadErpTags(ErpTagTable& table);

// The handlers recognise items by the tags of `tags`, store them into
// `context`; the merchant name replaces MCHT_NAME of `config`.
//
// Handler of instruction 0x21: block = two length bytes L, one byte not
// interpreted, then entries "%FF", one byte, an item and its NUL. A byte
// that does not begin "%FF" is stepped over. Reads at most min(L + 2,
// avail) bytes. Returns 0.
int PackCode021(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* block,
                size_t avail);

// Handler of instruction 0x69: block = two length bytes L, then text in
// which entries "%FF", three bytes, an item may stand anywhere. Reads at
// most min(L + 2, avail) bytes. Returns 0, or -1 when L is 0 (or the
// length bytes cannot be read).
int PackCode069(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* block,
                size_t avail);

// Applies one item of instruction 0x21; returns the item's length.
int getERPTAGinfo(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, std::string_view item);

// Applies one print item (tag and value); `prefix` starts the log line of
// the tag that matched.
void ApplyPrintItem(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, std::string_view item,
                    const char* prefix);

// An amount text as twelve digits in fen: "%010d%02d" of the parts before
// and after a point ("%010d00" without one), cut to 12 characters. A
// single digit after the point is tenths ("12.3" is 000000001230).
std::string AmountText12(std::string_view text);

// The text's digits, at most 20.
std::string DigitsOnly(std::string_view text);

// The text's digits and '*' characters, at most 20.
std::string CardDigits(std::string_view text);

}  // namespace carvex

#endif  // VEK_CARVEX_PRINT_DATA_H_
