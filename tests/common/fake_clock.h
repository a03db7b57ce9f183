// A clock that stands still at a chosen local time, installed for a scope:
// a sleep returns at once, moves the monotonic clock on and is recorded.
#ifndef VEK_TESTS_COMMON_FAKE_CLOCK_H_
#define VEK_TESTS_COMMON_FAKE_CLOCK_H_

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace testutil {

class ScopedFakeClock : public platform::Clock {
 public:
  explicit ScopedFakeClock(platform::LocalTime now) : now_(now) { platform::SetClockForTesting(this); }
  ~ScopedFakeClock() override { platform::SetClockForTesting(nullptr); }
  platform::LocalTime Now() override { return now_; }
  int64_t MonotonicMs() override { return ms_; }
  void SleepMs(int ms) override {
    ms_ += ms;
    sleeps_.push_back(ms);
  }

  platform::LocalTime now_;
  int64_t ms_ = 0;
  std::vector<int> sleeps_;
};

}  // namespace testutil

#endif  // VEK_TESTS_COMMON_FAKE_CLOCK_H_
