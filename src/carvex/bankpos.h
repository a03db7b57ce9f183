// The engine's entry, declared once for the library that exports it and
// for allgate (and tests) that load it at run time.
#ifndef VEK_CARVEX_BANKPOS_H_
#define VEK_CARVEX_BANKPOS_H_

#include "platform/export.h"

// Runs the transaction that the TransRecord `record` asks for and writes
// the result into it. `reserved` is not used.
extern "C" VEK_EXPORT int VEK_CALL vek_bankpos(void* reserved, char* record);

// vek_bankpos as found in the loaded library.
typedef decltype(&vek_bankpos) BankPosFn;

#endif  // VEK_CARVEX_BANKPOS_H_
