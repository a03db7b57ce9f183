// The host link library's only export.
#include <atomic>

#include "hostlink/comm_to_srv.h"
#include "hostlink/hostlink.h"
#include "platform/export.h"
#include "platform/sigpipe.h"

namespace {

// Set while an exchange runs in the process; a second call (another
// thread, or the caller's window procedure re-entered mid-call) is refused
// at once, before it reads comm.ini or sends anything.
std::atomic_flag g_call_running;

}  // namespace

extern "C" VEK_EXPORT int VEK_CALL HLP_CommToSrv(int appType, const char* mchtId, const char* termId,
                                                 unsigned char* buf, int len) {
  if (g_call_running.test_and_set(std::memory_order_acquire)) return kCommToSrvCallRunning;
  struct Running {
    ~Running() { g_call_running.clear(std::memory_order_release); }
  } running;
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
