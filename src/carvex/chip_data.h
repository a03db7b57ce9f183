// Chip card data of instruction 0x51 in the PIN pad's request: card kind,
// card sequence number, application identifier and label, and the EMV data
// objects (tag-length-value) whose values the sign slip shows.
#ifndef VEK_CARVEX_CHIP_DATA_H_
#define VEK_CARVEX_CHIP_DATA_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace carvex {

struct TransContext;

// The first n nibbles of `bytes`, high nibble first, as upper-case hex
// characters.
std::string HexDigits(const uint8_t* bytes, size_t n);

struct TlvItem {
  size_t offset = 0;        // of the item in the area
  size_t whole = 0;         // tag, length field and value
  size_t value_offset = 0;  // of the value in the area
  size_t value_len = 0;
};

// Finds the first data object of `area` (area_len bytes) whose tag is
// `tag` (1 or 2 bytes by the tag rule: a first byte with its low four bits
// set takes two). Returns the item's offset with *item filled, or -1 when
// there is none. The search ends as not found at an item that does not fit
// the area or whose length field is not one of the forms "below 0x80",
// 0x81 and one byte, 0x82 and two bytes.
long FindTlv(const uint8_t* area, size_t area_len, const uint8_t* tag, TlvItem* item);

// Handler of instruction 0x51: takes the block apart by its request layout
// (two length bytes L, then the card data) and stores the chip data into
// `context`. Reads at most min(L + 2, avail) bytes and stops taking the
// block apart where it would read past them. Returns 0.
int PackCode051(TransContext& context, const uint8_t* block, size_t avail);

}  // namespace carvex

#endif  // VEK_CARVEX_CHIP_DATA_H_
