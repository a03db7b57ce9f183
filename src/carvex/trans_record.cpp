#include "carvex/trans_record.h"

namespace carvex {
// The record is plain data; its layout is checked where it is declared.
}  // namespace carvex
