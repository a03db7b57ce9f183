// Local time, a monotonic clock and sleeping, behind one interface so that
// time-out logic and time stamps can run on a fake clock in tests.
#ifndef VEK_PLATFORM_CLOCK_H_
#define VEK_PLATFORM_CLOCK_H_

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 0;    // e.g. 2026
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time with milliseconds.
  virtual LocalTime Now() = 0;
  // Milliseconds from an arbitrary start; never goes backwards.
  virtual int64_t MonotonicMs() = 0;
  // Blocks the calling thread (a fake clock just advances).
  virtual void SleepMs(int ms) = 0;
};

// The operating system's clock.
Clock* SystemClock();

// The clock every piece of the kit uses: the system clock unless a test
// installed another one.
Clock* CurrentClock();

// Installs `clock` for the whole process; nullptr restores the system clock.
void SetClockForTesting(Clock* clock);

}  // namespace platform

#endif  // VEK_PLATFORM_CLOCK_H_
