// The host link library's only export.
#include "hostlink/hostlink.h"
#include "platform/export.h"

extern "C" VEK_EXPORT int VEK_CALL HLP_CommToSrv(int appType, const char* mchtId, const char* termId,
                                                 unsigned char* buf, int len) {
  try {
    return hostlink::CommToSrv(appType, mchtId, termId, buf, len);
  } catch (...) {
    // Nothing may escape into the engine. The request may have left, so
    // this counts as no reply: the engine will not send it again.
    return 0;
  }
}
