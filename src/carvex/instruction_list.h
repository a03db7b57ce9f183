// The instruction list reader lives in common beside the instruction table;
// the engine uses it under its own names.
#ifndef VEK_CARVEX_INSTRUCTION_LIST_H_
#define VEK_CARVEX_INSTRUCTION_LIST_H_

#include "common/instruction_list.h"

namespace carvex {

using common::InstructionList;
using common::IsSkippedEntry;
using common::kMaxListEntries;
using common::ListEntry;
using common::ReadInstructionList;

}  // namespace carvex

#endif  // VEK_CARVEX_INSTRUCTION_LIST_H_
