// The print tool's parts in this process: its INI reader, its
// configuration, and whole runs with the pauses recorded instead of waited.
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "print/print_tool.h"
#include "print_bench.h"
#include "testutil.h"

namespace {

using printtest::PauseRecorder;
using printtest::PrintCap;
using testutil::Hex;

// dir_ is declared before cwd_, so it is built first, and the current directory is restored before
// the temporary directory goes away.
class PrintToolTest : public ::testing::Test {
 protected:
  PrintToolTest() : cwd_(dir_.path()) {}
  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
};

TEST_F(PrintToolTest, ReadIni) {
  struct Case {
    const char* what;
    std::string file;
    const char* key;
    int result;
    std::string value;
  };
  // 255 'x' bytes followed by PAPER=2 on one line: per the case name, the reader takes the first
  // 255 as one piece, and the rest starts a new piece that is a key line.
  const std::string long_line(255, 'x');
  // Results as these cases show: 0 when found, -2 when no [TERMINF] section, -3 when the key is
  // not in that section, and -1 below for a missing file.
  const Case cases[] = {
      {"plain key", "[TERMINF]\r\ngiPrintMode=4\r\n", "giPrintMode", 0, "4"},
      {"blanks around the line", "  [TERMINF]  \n\n   giPrintMode=5   \r\n", "giPrintMode", 0, "5"},
      {"value is the rest of the line", "[TERMINF]\ngiCARDPRT=./a b=c.txt\n", "giCARDPRT", 0, "./a b=c.txt"},
      {"empty value", "[TERMINF]\nPAPER=\n", "PAPER", 0, ""},
      {"blanks around = do not make a key line", "[TERMINF]\ngiPrintMode = 4\n", "giPrintMode", -3, ""},
      {"a longer key is another key", "[TERMINF]\ngiPrintModeX=1\ngiPrintMode=2\n", "giPrintMode", 0, "2"},
      {"comments", "[TERMINF]\n;giPrintMode=1\n#giPrintMode=2\ngiPrintMode=3\n", "giPrintMode", 0, "3"},
      {"commented section", ";[TERMINF]\ngiPrintMode=1\n", "giPrintMode", -2, ""},
      {"key only in a later section", "[TERMINF]\nPAPER=1\n[PRINTER]\ngiPrintMode=4\n", "giPrintMode", -3, ""},
      {"section missing", "[PRINTER]\ngiPrintMode=4\n", "giPrintMode", -2, ""},
      {"key before the section", "giPrintMode=4\n[TERMINF]\n", "giPrintMode", -3, ""},
      {"first of two", "[TERMINF]\nPAPER=1\nPAPER=2\n", "PAPER", 0, "1"},
      {"lines are read in pieces of 255", "[TERMINF]\n" + long_line + "PAPER=2\n", "PAPER", 0, "2"},
      {"NUL in a line", "[TERMINF]\nPA" + std::string(1, '\0') + "PER=2\nPAPER=1\n", "PAPER", 0, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::WriteFile("pos.ini", c.file);
    // A seed value, checked only on success, since failing cases do not promise to leave it alone.
    std::string value = "unchanged";
    EXPECT_EQ(print::ReadIni("pos.ini", "TERMINF", c.key, &value), c.result);
    if (c.result == 0) {
      EXPECT_EQ(value, c.value);
    }
  }
  std::string value;
  EXPECT_EQ(print::ReadIni("missing.ini", "TERMINF", "PAPER", &value), -1);
}

TEST_F(PrintToolTest, ConfigurationInItsOrder) {
  testutil::WriteFile("slip.txt", "A\r\n");
  struct Case {
    const char* what;
    const char* lines;
    int result;
  };
  // The results show the order of checks: giPrintMode and giPrintPort give -1, giCARDPRT -2, its
  // file -3, and PAPER -4. With both giCARDPRT and PAPER missing, the result is -2, so giCARDPRT
  // is checked first. giPauseTime is never required.
  const Case cases[] = {
      {"complete", "giPrintMode=5\ngiPrintPort=3\ngiPauseTime=7\ngiCARDPRT=slip.txt\nPAPER=2\n", 0},
      {"no giPrintMode", "giPrintPort=3\ngiCARDPRT=slip.txt\nPAPER=2\n", -1},
      {"no giPrintPort", "giPrintMode=5\ngiCARDPRT=slip.txt\nPAPER=2\n", -1},
      {"no giCARDPRT", "giPrintMode=5\ngiPrintPort=3\nPAPER=2\n", -2},
      {"giCARDPRT names no file", "giPrintMode=5\ngiPrintPort=3\ngiCARDPRT=gone.txt\nPAPER=2\n", -3},
      {"no PAPER", "giPrintMode=5\ngiPrintPort=3\ngiCARDPRT=slip.txt\n", -4},
      {"giCARDPRT before PAPER", "giPrintMode=5\ngiPrintPort=3\n", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printtest::WritePosIni(c.lines);
    print::Config config;
    EXPECT_EQ(print::ReadConfig(&config), c.result);
  }
  // "x5" reads as 0, " 3" as 3 despite the blank, a missing giPauseTime as 5, and a negative PAPER
  // is kept as written.
  printtest::WritePosIni("giPrintMode=x5\ngiPrintPort= 3\ngiCARDPRT=slip.txt\nPAPER=-2\n");
  print::Config config;
  ASSERT_EQ(print::ReadConfig(&config), 0);
  EXPECT_EQ(config.print_mode, 0);  // no number
  EXPECT_EQ(config.print_port, 3);
  EXPECT_EQ(config.pause_time, 5);  // missing
  EXPECT_EQ(config.file, "slip.txt");
  EXPECT_EQ(config.paper, -2);

  platform::RemoveFile("pos.ini");
  // With no pos.ini the whole run fails with -1.
  EXPECT_EQ(print::Run(), -1);
}

// Whole runs: copies and pauses as the printer sees them. "<pause N>"
// marks a pause of N ms at that point of the stream.
TEST_F(PrintToolTest, CopiesAndPauses) {
  const std::string lf = printtest::TextLineFeed();
  // The start of a parallel print, which printcap renders as ESC @, FS & and ESC ! 00.
  const std::string start("\x1b\x40\x1c\x26\x1b\x21\x00", 7);
  // On a serial port every line is followed by a NUL.
  const std::string a("A\r\n\0", 4), b("B\r\n\0", 4);
  struct Case {
    const char* what;
    const char* kind;
    std::string lines;
    std::string stream;
  };
  // In the parallel case the PAUSE line is not sent: a pause closes the port after a line feed and
  // the next part starts again with `start`.
  const Case cases[] = {
      {"serial, PAPER 2: PAUSE lines and the copies wait giPauseTime", "COM", "giPrintMode=5\ngiPauseTime=3\nPAPER=2\n",
       a + "<pause 3000>" + b + "<pause 3000>" + a + "<pause 3000>" + b},
      {"serial without giPauseTime: PAUSE lines 0 s, the copies 5 s", "COM", "giPrintMode=5\nPAPER=1\n",
       a + "<pause 0>" + b + "<pause 5000>"},
      {"giPrintMode 3 prints nothing and still waits", "COM", "giPrintMode=3\ngiPauseTime=2\nPAPER=2\n",
       "<pause 2000>"},
      {"parallel: every line as text, a pause closes and starts again", "LPT",
       "giPrintMode=4\ngiPauseTime=2\nPAPER=1\n",
       start + "A\r\n" + lf + "<pause 2000>" + start + "BIG\r\nB\r\nNORMAL\r\n" + lf + "<pause 2000>"},
  };
  // Each case uses a new port number, so a printcap started for a later case never takes over an
  // earlier case's entry. The PrintCap is stopped at the end of each iteration.
  int port = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintCap printer;
    std::string why;
    if (!printer.Start(dir_.path(), c.kind, port, &why)) GTEST_SKIP() << why;
    const bool parallel = std::string(c.kind) == "LPT";
    testutil::WriteFile("slip.txt", parallel ? "A\r\nPAUSE\r\nBIG\r\nB\r\nNORMAL\r\n" : "A\r\nPAUSE\r\nB\r\n");
    printtest::WritePosIni(c.lines + "giPrintPort=" + std::to_string(port) + "\ngiCARDPRT=slip.txt\n");
    PauseRecorder clock([&] { return printer.Raw(); });
    EXPECT_EQ(print::Run(), 0);
    // StreamBytes gives the byte count the expected stream stands for, e.g. 16 for the first
    // case's four 4-byte pieces. Raw waits for that many bytes before the pauses are merged in.
    const std::string got = printtest::StreamWithPauses(clock, 0, printer.Raw(printtest::StreamBytes(c.stream)));
    EXPECT_EQ(got, c.stream) << Hex(got);
    EXPECT_TRUE(platform::FileExists("slip.txt"));  // the tool never deletes it
    ++port;
  }
}

}  // namespace
