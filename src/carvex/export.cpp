// The engine library's only export.
#include "carvex/bankpos.h"
#include "carvex/engine.h"

extern "C" VEK_EXPORT int VEK_CALL vek_bankpos(void* reserved, char* record) {
  (void)reserved;
  return carvex::BankPos(record);
}
