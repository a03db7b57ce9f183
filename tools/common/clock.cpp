/*
 * Reads the monotonic clock as whole milliseconds, dropping the leftover nanoseconds.
 */
#include "clock.h"

#include <time.h>

namespace simcommon {

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace simcommon
