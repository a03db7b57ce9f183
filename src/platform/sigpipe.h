// Writes to a peer that has gone (a closed socket, a FIFO without reader)
// raise SIGPIPE on POSIX, which ends the whole till process unless the
// program set it aside. Code that writes where the peer may vanish (a
// library's TLS channel, whose writes are not ours to flag) holds the
// signal back for the scope; a SIGPIPE raised meanwhile is taken off
// again. No-op on Windows, which has no such signal.
#ifndef VEK_PLATFORM_SIGPIPE_H_
#define VEK_PLATFORM_SIGPIPE_H_

namespace platform {

class ScopedSigpipeHold {
 public:
  ScopedSigpipeHold();
  ~ScopedSigpipeHold();
  ScopedSigpipeHold(const ScopedSigpipeHold&) = delete;
  ScopedSigpipeHold& operator=(const ScopedSigpipeHold&) = delete;

 private:
  alignas(16) unsigned char state_[160];  // the thread's previous signal mask and flags
};

}  // namespace platform

#endif  // VEK_PLATFORM_SIGPIPE_H_
