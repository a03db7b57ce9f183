// The reference bank library of the cashier desk program: bankall hands a
// BankRequest to AllinOne of the allgate library beside it; banktrans does
// the same for a TransBlock. Both return 0 after a completed call; the
// outcome is in the records' response codes.
#ifndef VEK_TILLFACE_TILLFACE_H_
#define VEK_TILLFACE_TILLFACE_H_

#include "platform/export.h"

extern "C" {
// `request`: 110-byte BankRequest; `response`: 172-byte BankResponse.
VEK_EXPORT int VEK_CALL bankall(const char* request, char* response);
// `dir`: the caller's folder (not used); `block`: 1025-byte TransBlock.
VEK_EXPORT int VEK_CALL banktrans(const char* dir, unsigned char* block);
}

// The entries as found in the loaded library.
typedef decltype(&bankall) BankallFn;
typedef decltype(&banktrans) BanktransFn;

#endif  // VEK_TILLFACE_TILLFACE_H_
