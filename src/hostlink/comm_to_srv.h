// The host link's entry, declared once for the library that exports it and
// for the engine (and tests) that load it at run time.
#ifndef VEK_HOSTLINK_COMM_TO_SRV_H_
#define VEK_HOSTLINK_COMM_TO_SRV_H_

#include "platform/export.h"

// Sends the request frame of `len` bytes in `buf` (4096 bytes) to the host
// of application type `appType` (comm.ini section CONF<appType>) and puts
// the reply in `buf`. Returns what the host link's conversation returns
// (negative: a configuration or connection failure; kCommToSrvCallRunning
// when another call runs in the process, and this one sent nothing).
extern "C" VEK_EXPORT int VEK_CALL HLP_CommToSrv(int appType, const char* mchtId, const char* termId,
                                                 unsigned char* buf, int len);

inline constexpr int kCommToSrvCallRunning = -1025;

// HLP_CommToSrv as found in the loaded library.
typedef decltype(&HLP_CommToSrv) CommToSrvFn;

#endif  // VEK_HOSTLINK_COMM_TO_SRV_H_
