// The integration front's entry as till software calls it, and the type of
// the engine entry it loads.
#ifndef VEK_ALLGATE_ALLGATE_H_
#define VEK_ALLGATE_ALLGATE_H_

#include "platform/export.h"

// `request`: the caller's 110-byte BankRequest (read only); `response`: 172
// bytes that receive the BankResponse. Always 0; the outcome is in the
// response.
extern "C" VEK_EXPORT int VEK_CALL AllinOne(const char* request, char* response);

namespace allgate {

// vek_bankpos of the engine library.
typedef int(VEK_CALL* BankPosFn)(void* reserved, char* record);

}  // namespace allgate

#endif  // VEK_ALLGATE_ALLGATE_H_
