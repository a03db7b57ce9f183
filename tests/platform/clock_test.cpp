#include <gtest/gtest.h>

#include "common/fake_clock.h"
#include "platform/clock.h"

namespace {

TEST(Clock, SystemClockIsMonotonicAndSleeps) {
  platform::Clock* c = platform::SystemClock();
  // Only the order of readings is checked: how long a sleep lasts is the
  // machine's business, and a busy machine makes any bound a coin toss.
  int64_t a = c->MonotonicMs();
  c->SleepMs(20);
  int64_t b = c->MonotonicMs();
  c->SleepMs(20);
  int64_t d = c->MonotonicMs();
  EXPECT_GT(b, a);
  EXPECT_GT(d, b);
  platform::LocalTime t = c->Now();
  EXPECT_GE(t.year, 2024);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_TRUE(t.millisecond >= 0 && t.millisecond < 1000);
}

TEST(Clock, TestClockReplacesAndRestores) {
  {
    testutil::ScopedFakeClock fake({2017, 8, 21, 10, 13, 48, 5});
    EXPECT_EQ(platform::CurrentClock()->Now().year, 2017);
    platform::CurrentClock()->SleepMs(500);
    EXPECT_EQ(fake.ms_, 500);
  }
  EXPECT_EQ(platform::CurrentClock(), platform::SystemClock());
}

}  // namespace
