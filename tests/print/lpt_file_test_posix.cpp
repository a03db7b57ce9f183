// Parallel printing into a plain file put where the port is looked for
// (./LPTn): the file collects every byte, across the closing and reopening
// at a pause, so the whole stream can be compared.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "carvex/printcom_port.h"
#include "platform/files.h"
#include "print_bench.h"
#include "testutil.h"

namespace {

using printtest::PauseRecorder;
using testutil::Hex;

constexpr char kSlip[] = "receipt.txt";
const std::string kStart("\x1b\x40\x1c\x26\x1b\x21\x00", 7);

class LptFileTest : public ::testing::Test {
 protected:
  LptFileTest() : cwd_(dir_.path()) {
    testutil::WriteFile("LPT3", "");
    printtest::WritePosIni("giPrintPort=3\r\ngiSleepSec=1500\r\n");
  }
  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
};

TEST_F(LptFileTest, PauseClosesAndReopensThePort) {
  testutil::WriteFile(kSlip, "A\r\nBIG\r\nB\r\nPAUSE now\r\nNORMAL\r\nC");
  PauseRecorder clock([] { return testutil::ReadFile("LPT3"); });
  ASSERT_EQ(carvex::PrintViaParallel(kSlip), 0);
  EXPECT_FALSE(platform::FileExists(kSlip));
  const std::string before_pause = kStart + "A\r\n" + "\x1b\x21\x10\x1c\x21\x08" + "B\r\n";
  ASSERT_EQ(clock.pauses.size(), 1u);
  EXPECT_EQ(clock.pauses[0].ms, 1500);
  // Everything before the pause has reached the port when it is closed.
  EXPECT_EQ(clock.pauses[0].seen, before_pause) << Hex(clock.pauses[0].seen);
  const std::string all = testutil::ReadFile("LPT3");
  EXPECT_EQ(all, before_pause + std::string("\x1b\x21\x00\x1c\x21\x00", 6) + "C") << Hex(all);
}

// The port gone during a pause: the rest of the file has nowhere to go, so
// printing ends with -3 and the file stays for another try.
TEST_F(LptFileTest, PortThatDoesNotComeBackKeepsTheFile) {
  testutil::WriteFile(kSlip, "A\r\nPAUSE\r\nB\r\n");
  PauseRecorder clock;
  clock.on_pause = [](int) { platform::RemoveFile("LPT3"); };
  EXPECT_EQ(carvex::PrintViaParallel(kSlip), -3);
  EXPECT_EQ(testutil::ReadFile(kSlip), "A\r\nPAUSE\r\nB\r\n");
  EXPECT_FALSE(platform::FileExists("LPT3"));  // not made by the printing
}

TEST_F(LptFileTest, AnyBytesAndLongLinesArePassedOn) {
  std::string file;
  for (int i = 0; i < 256; ++i) file.push_back(static_cast<char>(i));
  file += std::string(5000, 'L') + "\r\nPAUSE\r\n" + std::string(1000, '\xb0');
  testutil::WriteFile(kSlip, file);
  PauseRecorder clock;
  ASSERT_EQ(carvex::PrintViaParallel(kSlip), 0);
  // The control piece "PAUSE\r\n" is the only thing held back.
  std::string expected = file;
  expected.erase(expected.find("PAUSE\r\n"), 7);
  EXPECT_EQ(testutil::ReadFile("LPT3"), kStart + expected);
  EXPECT_EQ(clock.pauses.size(), 1u);
}

// A FIFO as LPT3 whose reader goes away while the engine still writes: the
// broken pipe must neither end the calling process nor hold it up, and the
// slip, not wholly printed, stays.
TEST_F(LptFileTest, ReaderThatGoesAwayEndsNothing) {
  platform::RemoveFile("LPT3");
  ASSERT_EQ(mkfifo("LPT3", 0600), 0);
  const int reader = open("LPT3", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // More than the pipe holds, so that the engine is still writing.
  testutil::WriteFile(kSlip, std::string(200000, 'x'));
  std::thread gone([reader] {
    platform::SystemClock()->SleepMs(300);
    close(reader);
  });
  // A print held up for good would meet the test's own time limit.
  EXPECT_EQ(carvex::PrintViaParallel(kSlip), -4);
  gone.join();
  EXPECT_TRUE(platform::FileExists(kSlip));
}

}  // namespace
