/*
 * Implements the clock with POSIX calls: realtime plus the local time zone for wall time,
 * CLOCK_MONOTONIC for elapsed time, nanosleep for waits.
 */
#include <ctime>

#include <sys/time.h>

#include "platform/clock.h"

namespace platform {

namespace {

class PosixClock : public Clock {
 public:
  LocalTime Now() override {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    time_t secs = ts.tv_sec;
    // localtime_r fills the caller's tm instead of a shared static one.
    localtime_r(&secs, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
  }

  int64_t MonotonicMs() override {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  void SleepMs(int ms) override {
    if (ms <= 0) return;
    struct timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // An interrupted nanosleep writes the time left into req, so each retry sleeps only the
    // remainder.
    while (nanosleep(&req, &req) != 0) {
    }
  }
};

}  // namespace

Clock* SystemClock() {
  static PosixClock clock;
  return &clock;
}

}  // namespace platform
