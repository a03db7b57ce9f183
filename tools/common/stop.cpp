/*
 * Stops a program on SIGTERM or SIGINT: the handler only sets g_stop, and StopAwareWait keeps both
 * signals blocked except inside its ppoll(), so a stop that comes just before the wait ends that
 * wait.
 */
#include "stop.h"

#include <time.h>

namespace simcommon {

volatile sig_atomic_t g_stop = 0;

namespace {
void OnSignal(int) { g_stop = 1; }
}  // namespace

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

StopAwareWait::StopAwareWait() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  // The old mask is kept here; without the two signals it becomes the mask that ppoll installs
  // while it waits.
  sigprocmask(SIG_BLOCK, &blocked, &during_wait_);
  sigdelset(&during_wait_, SIGTERM);
  sigdelset(&during_wait_, SIGINT);
}

int StopAwareWait::Wait(pollfd* fds, nfds_t count, int64_t wait_ms) {
  timespec ts{static_cast<time_t>(wait_ms / 1000), static_cast<long>(wait_ms % 1000) * 1000000};
  return ppoll(fds, count, &ts, &during_wait_);
}

}  // namespace simcommon
