#include <windows.h>

#include "platform/clock.h"

namespace platform {

namespace {

int64_t Frequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  return frequency;
}

class Win32Clock : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    return t;
  }

  // The performance counter, not GetTickCount64: the tick count moves in
  // steps of 10 to 16 ms, so a deadline read from it can pass that much
  // early and a short wait can measure as none.
  int64_t MonotonicMs() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t f = Frequency();
    return now.QuadPart / f * 1000 + now.QuadPart % f * 1000 / f;
  }

  void SleepMs(int ms) override {
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
  }
};

}  // namespace

Clock* SystemClock() {
  static Win32Clock clock;
  return &clock;
}

}  // namespace platform
