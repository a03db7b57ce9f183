// The instruction table lives in common, where the log masking of the host
// link reads messages by it too; the engine uses it under its own names.
#ifndef VEK_CARVEX_INSTRUCTION_TABLE_H_
#define VEK_CARVEX_INSTRUCTION_TABLE_H_

#include "common/instruction_table.h"

namespace carvex {

using common::BlockLengthResult;
using common::Direction;
using common::InstructionBlockLength;
using common::kInstructionRows;
using common::kLastInstruction;

}  // namespace carvex

#endif  // VEK_CARVEX_INSTRUCTION_TABLE_H_
