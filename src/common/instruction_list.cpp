/*
 * Decodes an instruction list one entry at a time: the entry's first byte gives its form and
 * length, its code is written as hex text, and the print and chip-card flags are raised as their
 * codes appear. A code past the instruction table ends the read with -1 unless IsSkippedEntry
 * accepts it.
 */
#include "common/instruction_list.h"

#include <cstdio>
#include <cstring>

#include "common/instruction_table.h"

namespace common {

// Only the first two characters are compared, so a long code such as "0D5" matches as well as the
// short "0D".
bool IsSkippedEntry(const ListEntry& entry) {
  return std::strncmp(entry.code, "0D", 2) == 0 || std::strncmp(entry.code, "28", 2) == 0;
}

int ReadInstructionList(const uint8_t* list, size_t avail, int n, InstructionList* out) {
  *out = InstructionList();
  if (n < 0 || n > kMaxListEntries) return -1;
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    if (pos >= avail) return -1;
    const uint8_t b = list[pos];
    ListEntry& e = out->entries[i];
    // Top bits 01 mark the long form. Bits 3-2 then give the length, and the low two bits are the
    // top of the 10-bit code. Example: 0x4D has bits 3-2 = 11, so the entry is 4 bytes and its
    // code is 256 + list[pos + 1].
    const bool long_form = (b & 0xC0) == 0x40;
    if (long_form) {
      switch ((b >> 2) & 3) {
        case 0: e.length = 3; break;
        case 2: e.length = 2; break;
        case 3: e.length = 4; break;
        default: return -1;  // bits 3-2 = 01
      }
    } else {
      // In the short form, top bits 00 give 2 bytes, 10 give 1 and 11 give 3. Top bits 01 went to
      // the long form.
      switch (b >> 6) {
        case 0: e.length = 2; break;
        case 2: e.length = 1; break;
        default: e.length = 3; break;
      }
    }
    // This check comes before list[pos + 1] is read, so a long entry's second byte is never read
    // past `avail`.
    if (static_cast<size_t>(e.length) > avail - pos) return -1;
    if (long_form) {
      e.row = (b & 3) * 256 + list[pos + 1];
      std::snprintf(e.code, sizeof e.code, "%03X", static_cast<unsigned>(e.row));
      if (std::strcmp(e.code, "069") == 0 || std::strcmp(e.code, "021") == 0) out->printPresent = true;
      if (std::strcmp(e.code, "051") == 0) out->chip51Present = true;
    } else {
      e.row = b & 0x3F;
      std::snprintf(e.code, sizeof e.code, "%02X", static_cast<unsigned>(e.row));
      if (std::strcmp(e.code, "21") == 0) out->printPresent = true;
    }
    // A code without a table row is never dispatched; only the skipped
    // entries may carry one.
    if (e.row > kLastInstruction && !IsSkippedEntry(e)) return -1;
    pos += static_cast<size_t>(e.length);
    // On a -1 return, count still holds the entries read before the failing one.
    out->count = i + 1;
  }
  return static_cast<int>(pos);
}

}  // namespace common
