// The print tool as the real program, started as a till's engine starts it,
// printing on printcap: exit codes, copies, pauses and the exact bytes.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "carvex/printcom_port.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "portprint/portprint.h"
#include "print_bench.h"
#include "testutil.h"

namespace {

using printtest::PrintCap;
using testutil::Hex;

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

// A UTF-8 text (printcap's readable form) from a u8 literal.
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// printcap's readable form with the lengths of silences left out.
std::string WithoutSilenceLengths(std::string rendered) {
  const std::string mark = "-- silence ";
  for (size_t at = rendered.find(mark); at != std::string::npos; at = rendered.find(mark, at + 1)) {
    const size_t end = rendered.find(" s --", at);
    if (end != std::string::npos) rendered.erase(at + mark.size(), end + 3 - (at + mark.size()));
  }
  return rendered;
}

class PrintProgramTest : public ::testing::Test {
 protected:
  PrintProgramTest() : cwd_(dir_.path()) {}

  // Runs the print tool in the current directory; its exit code.
  static int RunTool() {
    int code = 12345;
    EXPECT_TRUE(platform::RunAndWait(VEK_PRINT_TOOL_FILE, &code));
    return code;
  }

  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
};

TEST_F(PrintProgramTest, ExitCodes) {
  const int dead = printtest::DeadPortNumber();
  printtest::MakeDeadPort(dir_.path(), "COM", dead);
  printtest::MakeDeadPort(dir_.path(), "LPT", dead);
  testutil::WriteFile("slip.txt", "A\r\n");
  // A configuration printing in `mode` on the dead port, then `rest`.
  const auto terminf = [&](int mode, const char* rest) {
    return "[TERMINF]\ngiPrintMode=" + std::to_string(mode) + "\ngiPrintPort=" + std::to_string(dead) + "\n" + rest;
  };
  const char* complete = "giPauseTime=0\ngiCARDPRT=slip.txt\nPAPER=2\n";
  struct Case {
    const char* what;
    std::string pos_ini;  // "" : no pos.ini at all
    int code;
  };
  const Case cases[] = {
      {"no pos.ini", "", VEK_EXIT_MINUS_ONE},
      {"giPrintMode only in a later section", "[TERMINF]\nPAPER=1\n[PRINTER]\ngiPrintMode=4\n", VEK_EXIT_MINUS_ONE},
      {"giCARDPRT names no file", terminf(5, "giCARDPRT=gone.txt\nPAPER=1\n"), VEK_EXIT_MINUS_ONE},
      {"no PAPER", terminf(5, "giCARDPRT=slip.txt\n"), VEK_EXIT_MINUS_ONE},
      {"giPrintMode 3 prints nothing", terminf(3, complete), 0},
      // 2: a copy did not reach the printer (the documented code).
      {"serial port that cannot be opened", terminf(5, complete), 2},
      {"parallel port that cannot be opened", terminf(4, complete), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RemoveFile("pos.ini");
    if (!c.pos_ini.empty()) testutil::WriteFile("pos.ini", c.pos_ini);
    EXPECT_EQ(RunTool(), c.code);
    EXPECT_TRUE(platform::FileExists("slip.txt"));
  }
}

// Two copies on a serial printer: every line followed by a NUL, a PAUSE
// line and the gap between the copies each waiting giPauseTime seconds.
TEST_F(PrintProgramTest, TwoCopiesOnASerialPrinter) {
  PrintCap printer;
  std::string why;
  if (!printer.Start(dir_.path(), "COM", 4, &why)) GTEST_SKIP() << why;
  testutil::WriteFile("slip.txt", "交易成功\r\nPAUSE\r\nB\r\n");
  printtest::WritePosIni("giPrintMode=5\ngiPrintPort=4\ngiPauseTime=1\ngiCARDPRT=slip.txt\nPAPER=2\n");
  const int64_t start = NowMs();
  EXPECT_EQ(RunTool(), 0);
  EXPECT_GE(NowMs() - start, 2900);  // three pauses of a second
  const std::string copy = "交易成功\r\n" + std::string(1, '\0') + "B\r\n" + std::string(1, '\0');
  const std::string raw = printer.Raw(2 * copy.size());
  EXPECT_EQ(raw, copy + copy) << Hex(raw);
  const std::string line1 = Utf8(u8"\"交易成功\" CR LF NUL\n");
  EXPECT_EQ(WithoutSilenceLengths(printer.Rendered()),
            line1 + "-- silence --\n\"B\" CR LF NUL\n-- silence --\n" + line1 + "-- silence --\n\"B\" CR LF NUL\n");
}

// One copy on a parallel printer: the port is closed at a PAUSE line and
// after the copy, each time after a line feed; BIG is printed as text.
TEST_F(PrintProgramTest, OneCopyOnAParallelPrinter) {
  PrintCap printer;
  std::string why;
  if (!printer.Start(dir_.path(), "LPT", 4, &why)) GTEST_SKIP() << why;
  testutil::WriteFile("slip.txt", "A\r\nPAUSE\r\nBIG\r\n");
  printtest::WritePosIni("giPrintMode=4\ngiPrintPort=4\ngiPauseTime=1\ngiCARDPRT=slip.txt\nPAPER=1\n");
  EXPECT_EQ(RunTool(), 0);
  const std::string lf = printtest::TextLineFeed();
  const std::string start("\x1b\x40\x1c\x26\x1b\x21\x00", 7);
  const std::string expected = start + "A\r\n" + lf + start + "BIG\r\n" + lf;
  EXPECT_EQ(printer.Raw(expected.size()), expected);
  const std::string starts = "ESC @ (initialise)\nFS & (Chinese characters on)\nESC ! 00 (print mode: normal)\n";
  const std::string feed = lf == "\n" ? "LF\n" : "CR LF\n";
  EXPECT_EQ(WithoutSilenceLengths(printer.Rendered()), starts + "\"A\" CR LF\n" + feed +
                                                           "-- port closed --\n-- silence --\n" + starts +
                                                           "\"BIG\" CR LF\n" + feed + "-- port closed --\n");
}

// rdxPrintMode 1: the engine starts the tool from the current directory,
// waits for it, then deletes the slip.
TEST_F(PrintProgramTest, EngineStartsTheToolFromTheCurrentDirectory) {
  PrintCap printer;
  std::string why;
  if (!printer.Start(dir_.path(), "COM", 5, &why)) GTEST_SKIP() << why;
  const std::string tool = portprint::PrintToolPath();
  std::filesystem::copy_file(VEK_PRINT_TOOL_FILE, tool);
  testutil::WriteFile("slip.txt", "A\r\n");
  printtest::WritePosIni("giPrintMode=5\ngiPrintPort=5\ngiPauseTime=0\ngiCARDPRT=slip.txt\nPAPER=1\n");
  EXPECT_EQ(carvex::Vek_PrintReceipt("slip.txt", 1, 1), 0);
  EXPECT_FALSE(platform::FileExists("slip.txt"));
  EXPECT_EQ(printer.Raw(4), std::string("A\r\n\0", 4));
}

// A tool that could not print fails the engine's print: the slip stays for
// a reprint and the failure is logged.
TEST_F(PrintProgramTest, EngineKeepsTheSlipTheToolCouldNotPrint) {
  const int dead = printtest::DeadPortNumber();
  printtest::MakeDeadPort(dir_.path(), "COM", dead);
  std::filesystem::copy_file(VEK_PRINT_TOOL_FILE, portprint::PrintToolPath());
  testutil::WriteFile("slip.txt", "A\r\n");
  printtest::WritePosIni("giPrintMode=5\ngiPrintPort=" + std::to_string(dead) +
                         "\ngiPauseTime=0\ngiCARDPRT=slip.txt\nPAPER=1\n");
  EXPECT_EQ(carvex::Vek_PrintReceipt("slip.txt", 1, 1), -1);
  EXPECT_EQ(testutil::ReadFile("slip.txt"), "A\r\n");
  const std::string log = testutil::ReadFile("vekrdx.log");
  EXPECT_NE(log.find("退出码=[2]"), std::string::npos) << log;
}

}  // namespace
