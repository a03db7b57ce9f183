/*
 * Picks the process's clock: a test-installed one when set, otherwise SystemClock().
 */
#include "platform/clock.h"

namespace platform {

namespace {
Clock* g_clock = nullptr;
}  // namespace

Clock* CurrentClock() { return g_clock != nullptr ? g_clock : SystemClock(); }

void SetClockForTesting(Clock* clock) { g_clock = clock; }

}  // namespace platform
