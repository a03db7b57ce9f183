// The host link library's only export.
#include "hostlink/comm_to_srv.h"
#include "hostlink/hostlink.h"
#include "platform/export.h"
#include "platform/sigpipe.h"

extern "C" VEK_EXPORT int VEK_CALL HLP_CommToSrv(int appType, const char* mchtId, const char* termId,
                                                 unsigned char* buf, int len) {
  // The TLS channel writes to the socket itself: a host that has closed
  // its end must not end the till's process with SIGPIPE.
  platform::ScopedSigpipeHold hold;
  try {
    return hostlink::CommToSrv(appType, mchtId, termId, buf, len);
  } catch (...) {
    // Nothing may escape into the engine. The request may have left, so
    // this counts as no reply: the engine will not send it again.
    return 0;
  }
}
