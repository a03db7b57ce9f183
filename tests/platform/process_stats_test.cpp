// The process probe sees what the process takes and gives back.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process_stats.h"
#include "testutil.h"

namespace {

TEST(ProcessStatsTest, AnOpenFileIsOneMoreHandleUntilClosed) {
  testutil::ScopedTempDir dir;
  platform::ProcessStats before = platform::ReadProcessStats();
  std::FILE* f = std::fopen(dir.File("probe.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  platform::ProcessStats open = platform::ReadProcessStats();
  std::fclose(f);
  platform::ProcessStats closed = platform::ReadProcessStats();
  // Opening with fopen adds exactly one handle and fclose gives it back; nothing else in the test
  // opens or closes one between the readings.
  EXPECT_EQ(open.open_handles, before.open_handles + 1);
  EXPECT_EQ(closed.open_handles, before.open_handles);
}

TEST(ProcessStatsTest, WrittenMemoryCountsAsPrivateAndResident) {
  // 32 << 20 is 32 MiB, so at least 24 MiB of growth is required in each counter.
  constexpr int64_t kSize = 32 << 20;
  platform::ProcessStats before = platform::ReadProcessStats();
  std::vector<char> block(kSize, 'x');
  platform::ProcessStats after = platform::ReadProcessStats();
  // Pages the process had already may be reused for part of it.
  EXPECT_GE(after.private_bytes - before.private_bytes, kSize * 3 / 4);
  EXPECT_GE(after.working_set - before.working_set, kSize * 3 / 4);
  EXPECT_EQ(block[kSize - 1], 'x');
}

TEST(ProcessStatsTest, ARunningThreadIsCounted) {
  platform::ProcessStats before = platform::ReadProcessStats();
  std::atomic<bool> release{false};
  std::thread worker([&] {
    while (!release) std::this_thread::yield();
  });
  platform::ProcessStats during = platform::ReadProcessStats();
  release = true;
  worker.join();
  EXPECT_EQ(during.threads, before.threads + 1);
}

}  // namespace
