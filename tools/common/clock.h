// The simulators' loops' time: the monotonic clock, the next wake-up and
// --idle-exit.
#ifndef VEK_TOOLS_COMMON_CLOCK_H_
#define VEK_TOOLS_COMMON_CLOCK_H_

#include <cstdint>

namespace simcommon {

// Milliseconds of the monotonic clock.
int64_t NowMs();

// Whether `limit_ms` (0: no limit) have passed since `since`.
inline bool IdleOver(int64_t limit_ms, int64_t since, int64_t now) { return limit_ms > 0 && now - since >= limit_ms; }

// The earliest of the times a loop must wake up at.
class Wakeup {
 public:
  explicit Wakeup(int64_t at) : at_(at) {}
  // Takes `t` when earlier; a negative `t` means no time.
  void Earlier(int64_t t) {
    if (t >= 0 && t < at_) at_ = t;
  }
  // Milliseconds to wait from `now`, 0 when due.
  int64_t WaitFrom(int64_t now) const { return at_ > now ? at_ - now : 0; }

 private:
  int64_t at_;
};

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_CLOCK_H_
