// printcap run as the real program: the readable form of captured bytes,
// and its command line.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testutil.h"

namespace {

// Copies the bytes of a u8 literal into std::string so they compare with printcap's UTF-8 output.
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Runs printcap with `args` in the current directory; its exit status.
int RunPrintCap(const std::string& args) {
  // Runs through the shell, so stdout and stderr go to files in the current directory for later
  // checks.
  const int status = std::system((std::string(VEK_PRINTCAP) + " " + args + " >stdout.txt 2>stderr.txt").c_str());
  // A run that did not exit normally (e.g. killed by a signal) gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrintCapTest : public ::testing::Test {
 protected:
  PrintCapTest() : cwd_(dir_.path()) {}
  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
};

TEST_F(PrintCapTest, RendersWhatThePrinterReceived) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
  };
  // GBK input is shown as UTF-8 inside quotes. A NUL right after LF stays on that line, while
  // other bytes start a new line after LF.
  const Case cases[] = {
      {"start of a parallel print", std::string("\x1b\x40\x1c\x26\x1b\x21\x00", 7),
       "ESC @ (initialise)\nFS & (Chinese characters on)\nESC ! 00 (print mode: normal)\n"},
      {"serial lines: a NUL right after LF stays on its line",
       std::string("\xbd\xbb\xd2\xd7\xb3\xc9\xb9\xa6\r\n\0B\0", 13), Utf8(u8"\"交易成功\" CR LF NUL\n\"B\" NUL\n")},
      {"double height, both kinds", "\x1b\x21\x10\x1c\x21\x08",
       "ESC ! 10 (print mode: double height)\nFS ! 08 (Chinese print mode: double height)\n"},
      {"quotes, backslashes and bytes that are no GBK character", "say \"hi\"\\ \x81\x0d\xff\n",
       "\"say \\\"hi\\\"\\\\ \\x81\" CR \"\\xff\" LF\n"},
      {"feed, cut, an unknown command, other control bytes", "\x1b\x64\x03\x1d\x56\x41\x05\x1b\x7a\x07\x09",
       "ESC d 03 (feed 3 lines)\nGS V 41 05 (cut)\nESC z (unknown)\n0x07 HT\n"},
      {"a command cut off at the end", "A\x1c\x21", "\"A\"\nFS ! (incomplete)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::WriteFile("in.bin", c.bytes);
    ASSERT_EQ(RunPrintCap("--render in.bin --out out.txt"), 0) << testutil::ReadFile("stderr.txt");
    EXPECT_EQ(testutil::ReadFile("out.txt"), c.shown);
  }
}

TEST_F(PrintCapTest, CommandLine) {
  EXPECT_EQ(RunPrintCap("--help"), 0);
  EXPECT_NE(testutil::ReadFile("stdout.txt").find("--fifo PATH"), std::string::npos);
  struct Case {
    const char* args;
    int status;
  };
  // Usage errors end with 2: no arguments, both --link and --fifo, a --gap that is not a number,
  // --render with no file, an unknown option. Failures at run time end with 1: a missing input
  // file, a link in a missing folder.
  const Case cases[] = {
      {"", 2},
      {"--link COM1 --fifo LPT1", 2},
      {"--gap x --render in.bin", 2},
      {"--render", 2},
      {"--bogus 1", 2},
      {"--render missing.bin", 1},
      {"--link no-such-dir/COM1 --idle-exit 1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RunPrintCap(c.args), c.status) << c.args;
  // A plain file where the FIFO should go is left alone.
  testutil::WriteFile("LPT1", "keep");
  // A plain file already at the FIFO path makes printcap fail with 1, and the file keeps its
  // content.
  EXPECT_EQ(RunPrintCap("--fifo LPT1 --idle-exit 1"), 1);
  EXPECT_EQ(testutil::ReadFile("LPT1"), "keep");
}

}  // namespace
