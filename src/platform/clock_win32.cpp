#include <windows.h>

#include "platform/clock.h"

namespace platform {

namespace {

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

  int64_t MonotonicMs() override { return static_cast<int64_t>(GetTickCount64()); }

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
