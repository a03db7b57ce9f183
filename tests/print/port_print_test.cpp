// The engine's port printing: results and deletion rules of
// Vek_PrintReceipt, the bytes a serial and a parallel printer receive, and
// the print tool that cannot be started.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/printcom_port.h"
#include "platform/files.h"
#include "print_bench.h"
#include "testutil.h"

namespace {

using printtest::PauseRecorder;
using printtest::PrintCap;
using testutil::Hex;

constexpr char kSlip[] = "receipt.txt";

class PortPrintTest : public ::testing::Test {
 protected:
  PortPrintTest() : cwd_(dir_.path()) {}
  std::string Log() { return testutil::ReadFile("vekrdx.log"); }
  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
};

TEST_F(PortPrintTest, ResultsAndWhatHappensToTheFile) {
  const int dead = printtest::DeadPortNumber();
  printtest::MakeDeadPort(dir_.path(), "COM", dead);
  printtest::MakeDeadPort(dir_.path(), "LPT", dead);
  printtest::WritePosIni("giPrintPort=" + std::to_string(dead) + "\r\n");
  struct Case {
    const char* what;
    int print_mode;
    int rdx_print_mode;
    bool file_there;
    int result;
    bool kept;
    const char* logged;  // GBK
  };
  const Case cases[] = {
      {"the PIN pad prints (printMode 2)", 2, 3, true, 1, true, "rdx不处理打印签购单"},
      {"no printer (printMode 0)", 0, 1, true, 1, true, "rdx不处理打印签购单"},
      {"rdxPrintMode 0: deleted unprinted", 1, 0, true, 0, false, "rdx不打印签购单"},
      {"unknown rdxPrintMode 4", 1, 4, true, -1, true, nullptr},
      {"unknown rdxPrintMode -1", 1, -1, true, -1, true, nullptr},
      // A slip that was not printed stays for a reprint.
      {"serial port cannot be opened", 1, 3, true, -2, true, "串口打印"},
      {"parallel port cannot be opened", 1, 2, true, -3, true, "并口打印"},
      {"serial: no print file", 1, 3, false, -1, false, "串口打印"},
      {"parallel: no print file", 1, 2, false, -1, false, "并口打印"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RemoveFile("vekrdx.log");
    if (c.file_there) testutil::WriteFile(kSlip, "A\r\n");
    EXPECT_EQ(carvex::Vek_PrintReceipt(kSlip, c.print_mode, c.rdx_print_mode), c.result);
    EXPECT_EQ(platform::FileExists(kSlip), c.kept);
    if (c.logged != nullptr) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
    platform::RemoveFile(kSlip);
  }
  EXPECT_EQ(carvex::Vek_PrintReceipt(nullptr, 1, 3), -1);
}

// A print tool that cannot be started, or that hangs, fails the print
// without any window that would hold the call: the slip stays for a reprint
// and the calling process goes on.
TEST_F(PortPrintTest, PrintToolThatCannotStartFailsWithoutAWindow) {
  testutil::WriteFile(kSlip, "A\r\n");
  int result = 0;
  const std::string shown = printtest::WarningShownBy([&] { result = carvex::Vek_PrintReceipt(kSlip, 1, 1); });
  EXPECT_EQ(shown, "");
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(platform::FileExists(kSlip));
  EXPECT_NE(Log().find("无法启动"), std::string::npos) << Log();
}

// The wait for the print tool: 60 s for its copies, plus three pauses of
// giPauseTime (5 s when missing), which counts up to 60 s.
TEST_F(PortPrintTest, PrintToolBoundFollowsThePauseTime) {
  struct Case {
    const char* lines;
    int64_t bound_ms;
  };
  const Case cases[] = {
      {"", 75000},
      {"giPauseTime=0\n", 60000},
      {"giPauseTime=10\n", 90000},
      {"giPauseTime=-3\n", 60000},
      {"giPauseTime=3600\n", 240000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    printtest::WritePosIni(c.lines);
    EXPECT_EQ(carvex::PrintToolBoundMs(), c.bound_ms);
  }
}

TEST_F(PortPrintTest, SerialPrinterReceivesPiecesEachWithANul) {
  PrintCap printer;
  std::string why;
  if (!printer.Start(dir_.path(), "COM", 3, &why)) GTEST_SKIP() << why;
  printtest::WritePosIni("giPrintPort=3\r\n");
  struct Case {
    const char* what;
    std::string file;
    std::string received;
  };
  const std::string x150(150, 'x');
  const std::string y99(99, 'y');
  const Case cases[] = {
      {"a line of 150 characters: pieces of 99 and 51", x150 + "\r\n",
       std::string(99, 'x') + '\0' + std::string(51, 'x') + "\r\n" + '\0'},
      {"a piece that begins with BIG inside a long line", y99 + "BIG print\r\n", y99 + '\0' + "\x1b\x21\x10"},
      {"PAUSE waits 5 s between the lines", "A\r\nPAUSE\r\nB\r\n",
       std::string("A\r\n\0", 4) + "<pause 5000>" + std::string("B\r\n\0", 4)},
      {"BIG and NORMAL around GBK text", "BIG\r\n交易成功\r\nNORMAL\r\n",
       std::string("\x1b\x21\x10") + "交易成功\r\n" + '\0' + std::string("\x1b\x21\x00", 3)},
      {"NUL bytes in a line and a last line without its end", std::string("A\0B\r\nC", 6),
       std::string("A\0B\r\n\0C\0", 8)},
      {"an empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = printer.Raw();
    PauseRecorder clock([&] { return printer.Raw(); });
    testutil::WriteFile(kSlip, c.file);
    EXPECT_EQ(carvex::Vek_PrintReceipt(kSlip, 1, 3), 0);
    EXPECT_FALSE(platform::FileExists(kSlip));
    const std::string all = printer.Raw(before.size() + printtest::StreamBytes(c.received));
    const std::string got = printtest::StreamWithPauses(clock, before.size(), all);
    EXPECT_EQ(got, c.received) << Hex(got);
  }
}

// Without giPrintPort the serial printer is COM2 and the parallel one LPT1.
TEST_F(PortPrintTest, DefaultPortsAreCom2AndLpt1) {
  printtest::WritePosIni("giSleepSec=0\r\n");
  struct Case {
    const char* kind;
    int port;
    int rdx_print_mode;
    std::string received;
  };
  const Case cases[] = {
      {"COM", 2, 3, std::string("A\r\n\0", 4)},
      {"LPT", 1, 2, std::string("\x1b\x40\x1c\x26\x1b\x21\x00", 7) + "A\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    PrintCap printer;
    std::string why;
    if (!printer.Start(dir_.path(), c.kind, c.port, &why)) GTEST_SKIP() << why;
    testutil::WriteFile(kSlip, "A\r\n");
    EXPECT_EQ(carvex::Vek_PrintReceipt(kSlip, 1, c.rdx_print_mode), 0);
    EXPECT_EQ(printer.Raw(c.received.size()), c.received);
    EXPECT_NE(Log().find("No Found giPrintPort"), std::string::npos);
  }
}

// Parallel printing as a text stream: the three starting commands, BIG and
// NORMAL as ESC ! and FS ! pairs, a PAUSE closing the port for giSleepSec
// ms (no commands after reopening), the file deleted.
TEST_F(PortPrintTest, ParallelPrinterReceivesTheTextStream) {
  PrintCap printer;
  std::string why;
  if (!printer.Start(dir_.path(), "LPT", 2, &why)) GTEST_SKIP() << why;
  printtest::WritePosIni("giPrintPort=2\r\ngiSleepSec=250\r\n");
  testutil::WriteFile(kSlip, "A\r\nBIG\r\n交易\r\nNORMAL\r\nPAUSE\r\nB\r\n");
  PauseRecorder clock([&] { return printer.Raw(); });
  EXPECT_EQ(carvex::PrintViaParallel(kSlip), 0);
  EXPECT_FALSE(platform::FileExists(kSlip));
  const std::string expected = std::string("\x1b\x40\x1c\x26\x1b\x21\x00", 7) + "A\r\n" + "\x1b\x21\x10\x1c\x21\x08" +
                               "交易\r\n" + std::string("\x1b\x21\x00\x1c\x21\x00", 6) + "<pause 250>" + "B\r\n";
  const std::string got = printtest::StreamWithPauses(clock, 0, printer.Raw(printtest::StreamBytes(expected)));
  EXPECT_EQ(got, expected) << Hex(got);
}

TEST_F(PortPrintTest, ParallelFailuresKeepTheFile) {
  const int dead = printtest::DeadPortNumber();
  printtest::MakeDeadPort(dir_.path(), "LPT", dead);
  printtest::WritePosIni("giPrintPort=" + std::to_string(dead) + "\r\n");
  EXPECT_EQ(carvex::PrintViaParallel(kSlip), -1);
  testutil::WriteFile(kSlip, "A\r\n");
  EXPECT_EQ(carvex::PrintViaParallel(kSlip), -3);
  EXPECT_TRUE(platform::FileExists(kSlip));
  EXPECT_EQ(carvex::PrintViaSerial("no-such-file"), -1);
}

}  // namespace
