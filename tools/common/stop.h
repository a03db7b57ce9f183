// How a simulator stops: SIGTERM and SIGINT set a flag that its one loop
// checks, and the loop's wait is the only place where they are let in.
#ifndef VEK_TOOLS_COMMON_STOP_H_
#define VEK_TOOLS_COMMON_STOP_H_

#include <poll.h>
#include <signal.h>

#include <cstdint>

namespace simcommon {

// Set by SIGTERM and SIGINT once InstallStopSignals() ran.
extern volatile sig_atomic_t g_stop;
// SIGTERM and SIGINT set g_stop; SIGPIPE is ignored (a peer that went away
// shows as a failed write).
void InstallStopSignals();

// Holds SIGTERM and SIGINT back except during Wait, so that a stop that
// comes between the loop's look at g_stop and its wait ends the wait.
class StopAwareWait {
 public:
  StopAwareWait();
  // poll() over `fds` for at most `wait_ms`; its result.
  int Wait(pollfd* fds, nfds_t count, int64_t wait_ms);

 private:
  sigset_t during_wait_;
};

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_STOP_H_
