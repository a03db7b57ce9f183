// The instruction list of an instruction-set message: N entries of 1 to 4
// bytes, each naming one instruction code in a short form (6-bit code, two
// hex digits) or a long form (10-bit code, three hex digits).
#ifndef VEK_COMMON_INSTRUCTION_LIST_H_
#define VEK_COMMON_INSTRUCTION_LIST_H_

#include <cstddef>
#include <cstdint>

namespace common {

// A list holds at most this many entries.
inline constexpr int kMaxListEntries = 128;

struct ListEntry {
  char code[4];  // "21", "069": upper-case hex digits, NUL-terminated
  int length;    // bytes the entry takes in the list
  int row;       // the code's value
};

struct InstructionList {
  int count = 0;
  ListEntry entries[kMaxListEntries];
  bool printPresent = false;   // a print instruction: long "069" or "021", short "21"
  bool chip51Present = false;  // chip card data: long "051"
};

// True for entries that the walks skip ("0D...", "28...").
bool IsSkippedEntry(const ListEntry& entry);

// Reads `n` entries from `list`, of which `avail` bytes may be read, into
// *out (cleared first, flags included). Returns the bytes the list took,
// or -1 when it cannot be read: an entry of the invalid long form, more
// than kMaxListEntries entries, an entry running past `avail`, or a code
// above the instruction table that is not one of the skipped entries.
int ReadInstructionList(const uint8_t* list, size_t avail, int n, InstructionList* out);

}  // namespace common

#endif  // VEK_COMMON_INSTRUCTION_LIST_H_
