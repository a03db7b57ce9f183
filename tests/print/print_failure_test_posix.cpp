// Printing that does not reach the printer, on ports that fail during a
// print: a pseudo-terminal whose far end hangs up, a FIFO with no reader or
// whose reader goes away, and a print tool that never ends. Each failure
// must show in the result, keep the slip and hold nobody up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "carvex/printcom_port.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "portprint/portprint.h"
#include "print_bench.h"
#include "pty_posix.h"
#include "testutil.h"

namespace {

constexpr char kSlip[] = "slip.txt";

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

class PrintFailureTest : public ::testing::Test {
 protected:
  PrintFailureTest() : cwd_(dir_.path()) {}
  static std::string Log() { return testutil::ReadFile("vekrdx.log"); }
  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
};

// Runs the print tool in the current directory while `meanwhile` acts on
// the port; the tool's exit code.
int RunToolWhile(const std::function<void()>& meanwhile) {
  int code = 12345;
  platform::RunEnd end = platform::RunEnd::kNotStarted;
  std::thread tool([&] { end = platform::RunAndWait(VEK_PRINT_TOOL_FILE, 30000, &code); });
  meanwhile();
  tool.join();
  EXPECT_EQ(end, platform::RunEnd::kExited);
  return code;
}

// A reader of FIFO `path` that goes away after `ms` without reading.
std::thread ReaderGoingAway(const char* path, int ms) {
  const int reader = open(path, O_RDONLY | O_NONBLOCK);
  EXPECT_GE(reader, 0);
  return std::thread([reader, ms] {
    platform::SystemClock()->SleepMs(ms);
    close(reader);
  });
}

// The print tool as a real program ends with 2 when a copy did not wholly
// reach the port, serial or parallel.
TEST_F(PrintFailureTest, ToolEndsWithTwoWhenBytesDoNotReachThePort) {
  {
    SCOPED_TRACE("serial printer that hangs up during a pause");
    testutil::Pty pty;
    std::string why;
    ASSERT_TRUE(pty.Open("COM4", &why)) << why;
    testutil::WriteFile(kSlip, "A\r\nPAUSE\r\nB\r\n");
    printtest::WritePosIni("giPrintMode=5\ngiPrintPort=4\ngiPauseTime=1\ngiCARDPRT=slip.txt\nPAPER=1\n");
    EXPECT_EQ(RunToolWhile([&] {
                EXPECT_EQ(pty.Receive(4, 10000), std::string("A\r\n\0", 4));
                pty.CloseMaster();
              }),
              2);
  }
  printtest::WritePosIni("giPrintMode=4\ngiPrintPort=4\ngiPauseTime=0\ngiCARDPRT=slip.txt\nPAPER=1\n");
  ASSERT_EQ(mkfifo("LPT4", 0600), 0);
  {
    SCOPED_TRACE("parallel port with no reader");
    EXPECT_EQ(RunToolWhile([] {}), 2);
  }
  {
    SCOPED_TRACE("parallel port whose reader goes away");
    // More than the pipe holds, so that the tool is still writing.
    testutil::WriteFile(kSlip, std::string(200000, 'x'));
    std::thread gone = ReaderGoingAway("LPT4", 300);
    EXPECT_EQ(RunToolWhile([] {}), 2);
    gone.join();
  }
  EXPECT_TRUE(platform::FileExists(kSlip));
}

// The engine's own serial and parallel printing report a write that fails
// instead of counting the slip as printed, and keep it.
TEST_F(PrintFailureTest, EngineReportsFailedWritesAndKeepsTheSlip) {
  printtest::WritePosIni("giPrintPort=4\ngiSleepSec=0\n");
  {
    SCOPED_TRACE("serial printer that hangs up during a pause");
    testutil::Pty pty;
    std::string why;
    ASSERT_TRUE(pty.Open("COM4", &why)) << why;
    testutil::WriteFile(kSlip, "A\r\nPAUSE\r\nB\r\n");
    printtest::PauseRecorder clock;
    clock.on_pause = [&](int) { pty.CloseMaster(); };
    EXPECT_EQ(carvex::Vek_PrintReceipt(kSlip, 1, 3), portprint::kWriteFailed);
    EXPECT_EQ(testutil::ReadFile(kSlip), "A\r\nPAUSE\r\nB\r\n");
  }
  {
    SCOPED_TRACE("parallel port whose reader goes away");
    ASSERT_EQ(mkfifo("LPT4", 0600), 0);
    testutil::WriteFile(kSlip, std::string(200000, 'x'));
    std::thread gone = ReaderGoingAway("LPT4", 300);
    EXPECT_EQ(carvex::Vek_PrintReceipt(kSlip, 1, 2), portprint::kWriteFailed);
    gone.join();
    EXPECT_TRUE(platform::FileExists(kSlip));
  }
  EXPECT_NE(Log().find("签购单打印失败"), std::string::npos) << Log();
}

// A print tool that never ends is ended at the bound: the call returns
// soon after it with the slip kept.
TEST_F(PrintFailureTest, HangingPrintToolIsEndedAtTheBound) {
  const std::string tool = portprint::PrintToolPath();
  testutil::WriteFile(tool, "#!/bin/sh\nexec sleep 30\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  testutil::WriteFile(kSlip, "A\r\n");
  const int64_t start = NowMs();
  EXPECT_EQ(carvex::Vek_PrintReceipt(kSlip, 1, 1, 500), -1);
  const int64_t took = NowMs() - start;
  EXPECT_GE(took, 500);
  EXPECT_LT(took, 5000);
  EXPECT_TRUE(platform::FileExists(kSlip));
  EXPECT_NE(Log().find("已终止"), std::string::npos) << Log();
}

}  // namespace
