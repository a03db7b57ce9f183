/*
 * Blocks SIGPIPE for the calling thread over a scope, keeping the old mask and pending state in a
 * Held built inside state_; on exit a SIGPIPE raised meanwhile is discarded before the mask is
 * restored.
 */
#include "platform/sigpipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <new>

#include <pthread.h>
#include <signal.h>

namespace platform {

namespace {

struct Held {
  sigset_t old;
  bool held;
  bool was_pending;
};

}  // namespace

static_assert(sizeof(Held) <= 160, "ScopedSigpipeHold::state_ too small");

ScopedSigpipeHold::ScopedSigpipeHold() {
  Held* h = new (state_) Held();
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  // One that was waiting before is the caller's and stays.
  h->was_pending = sigismember(&pending, SIGPIPE) == 1;
  h->held = pthread_sigmask(SIG_BLOCK, &pipe_only, &h->old) == 0;
}

ScopedSigpipeHold::~ScopedSigpipeHold() {
  Held* h = reinterpret_cast<Held*>(state_);
  if (h->held) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // Consumed only when SIGPIPE was neither pending before nor already blocked; the zero timeout
    // makes sigtimedwait return at once when none is pending.
    if (!h->was_pending && sigismember(&h->old, SIGPIPE) != 1) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &h->old, nullptr);
  }
  h->~Held();
}

}  // namespace platform
