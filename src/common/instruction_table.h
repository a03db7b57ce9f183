// The instruction table of the host platform's instruction-set messages:
// for each of the 121 instruction codes 0x00..0x78 the length of its data
// block in a request (PIN pad to host) and in a reply (host to PIN pad).
// Many lengths depend on bytes of the block itself; a length is computed
// only from bytes that lie inside the data that remains, so a block that
// would run past it is reported, never read.
#ifndef VEK_COMMON_INSTRUCTION_TABLE_H_
#define VEK_COMMON_INSTRUCTION_TABLE_H_

#include <cstddef>
#include <cstdint>

namespace common {

// Codes 0x00..kLastInstruction have a row.
inline constexpr int kLastInstruction = 0x78;
inline constexpr int kInstructionRows = kLastInstruction + 1;

enum class Direction { kRequest, kReply };

enum class BlockLengthResult {
  kOk,         // *len is the block's length (it may still exceed `avail`)
  kUndefined,  // the table gives no length for this direction
  kTruncated,  // the length depends on a byte at or past `avail`
};

// The length of the data block of instruction `row` (0..kLastInstruction)
// that starts at `d`, of which `avail` bytes may be read.
BlockLengthResult InstructionBlockLength(int row, Direction dir, const uint8_t* d, size_t avail, size_t* len);

}  // namespace common

#endif  // VEK_COMMON_INSTRUCTION_TABLE_H_
