// A clock that stands still at a chosen local time, installed for a scope.
#ifndef VEK_TESTS_COMMON_FAKE_CLOCK_H_
#define VEK_TESTS_COMMON_FAKE_CLOCK_H_

#include "platform/clock.h"

namespace testutil {

class ScopedFakeClock : public platform::Clock {
 public:
  explicit ScopedFakeClock(platform::LocalTime now) : now_(now) { platform::SetClockForTesting(this); }
  ~ScopedFakeClock() override { platform::SetClockForTesting(nullptr); }
  platform::LocalTime Now() override { return now_; }
  int64_t MonotonicMs() override { return ms_; }
  void SleepMs(int ms) override { ms_ += ms; }

  platform::LocalTime now_;
  int64_t ms_ = 0;
};

}  // namespace testutil

#endif  // VEK_TESTS_COMMON_FAKE_CLOCK_H_
