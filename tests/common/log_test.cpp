/*
 * Tests common::Logger under the three library configs. Each config fixes the time-stamp style,
 * module tag, location column width, whether hex dumps are written, the longest line, and whether
 * the target is a file path or a name resolved inside the logger's folder (file_in_own_folder). A
 * caller sets the config, levels, folder and optionally a sink, then calls Write or WriteHex with
 * a level, source line, source file, target and printf-style format. The fixture's fake clock
 * makes every stamp byte-exact. The tests cover thresholds, dump layout, line cutting, roll-over,
 * file choice, folder creation and file permissions.
 */
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>

#include <gtest/gtest.h>

#include "allgate/allgate_log.h"
#include "carvex/carvex_log.h"
#include "hostlink/hostlink_log.h"
#include "common/log.h"
#include "fake_clock.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using common::Logger;
using testutil::ReadFile;

// The trailing field shows in none of the expected stamps, which stop at the second.
const platform::LocalTime kNow{2017, 8, 21, 10, 13, 48, 123};

// Each test runs under the fake clock and gets a temp folder of its own.
class LogTest : public ::testing::Test {
 protected:
  testutil::ScopedFakeClock clock_{kNow};
  testutil::ScopedTempDir dir_;
};

struct LineCase {
  const char* name;
  const common::LogConfig* config;
  int level;
  int line;
  const char* source;
  const char* expected;
};

// Byte-exact lines of the three libraries' configurations.
TEST_F(LogTest, LinesOfEachLibrary) {
  // Worked numbers. The location is "file:line" with any directory removed, right-aligned with
  // underscores: "carvex.cpp:42" is 13 characters, so 7 underscores fill a 20-character column.
  // "hostlink.cpp:1726" (17) gets 3. The allgate config uses a wider column and a 10-digit stamp.
  // Level words are right-aligned to 6 characters.
  const LineCase cases[] = {
      {"hostlink", &hostlink::kLogConfig, common::kError, 1726, "D:\\work\\hostlink\\hostlink.cpp",
       " ERROR|20170821101348|___hostlink.cpp:1726|__COMM-1.0|value=42 text=abc\n"},
      {"carvex", &carvex::kLogConfig, common::kHint, 42, "/src/carvex/carvex.cpp",
       "  HINT|20170821101348|_______carvex.cpp:42|cvex|value=42 text=abc\n"},
      {"allgate", &allgate::kLogConfig, common::kWarn, 535, "allgate.cpp",
       "  WARN|1708211013|_______________allgate.cpp:535|tillface|value=42 text=abc\n"},
      // A location of 25 characters keeps its first 20; one of 8 gets 12 underscores.
      {"long location", &carvex::kLogConfig, common::kAlways, 1234, "a_very_long_name.cpp",
       "ALWAYS|20170821101348|a_very_long_name.cpp|cvex|value=42 text=abc\n"},
      {"short location", &carvex::kLogConfig, common::kFatal, 12, "x.cpp",
       " FATAL|20170821101348|____________x.cpp:12|cvex|value=42 text=abc\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Logger log(*c.config);
    log.set_levels(6, 6);
    log.set_folder(dir_.path());
    std::string file = dir_.File(std::string(c.name) + ".log");
    // Configs with file_in_own_folder take a name and pick the file in the folder; the others
    // write to the path given.
    const char* target = c.config->file_in_own_folder ? "COMM-1.0" : file.c_str();
    log.Write(c.level, c.line, c.source, target, "value=%d text=%s", 42, "abc");
    // FilePath resolves the same file the write chose, so the check reads the right file under
    // each config.
    std::string path = log.FilePath(target);
    EXPECT_EQ(ReadFile(path), c.expected);
    platform::RemoveFile(path);
  }
}

TEST_F(LogTest, MessageLevelIsClampedAndStaysClamped) {
  std::string file = dir_.File("vekrdx.log");
  Logger log(carvex::kLogConfig);

  // A message level of 9 is stored as 6, so the kData line still goes in; -2 is stored as 0, where
  // kFatal is dropped and only kAlways passes.
  log.set_levels(9, 3);
  log.Write(common::kData, 1, "a.cpp", file.c_str(), "data line");
  EXPECT_EQ(log.message_level(), 6);
  EXPECT_NE(ReadFile(file).find("data line"), std::string::npos);

  log.set_levels(-2, 3);
  log.Write(common::kFatal, 1, "a.cpp", file.c_str(), "fatal line");
  log.Write(common::kAlways, 1, "a.cpp", file.c_str(), "always line");
  EXPECT_EQ(log.message_level(), 0);
  EXPECT_EQ(ReadFile(file).find("fatal line"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("always line"), std::string::npos);

  // The dump level is not clamped: 9 lets a dump of level 9 through.
  log.set_levels(3, 9);
  log.WriteHex(9, 1, "a.cpp", file.c_str(), "x", 1, "dump nine");
  EXPECT_EQ(log.dump_level(), 9);
  EXPECT_NE(ReadFile(file).find("dump nine"), std::string::npos);
}

TEST_F(LogTest, ThresholdBoundary) {
  std::string file = dir_.File("vekrdx.log");
  Logger log(carvex::kLogConfig);
  // Every threshold from 0 to 6: a line or dump at the threshold is written, one a level above is
  // not.
  for (int threshold = 0; threshold <= 6; ++threshold) {
    log.set_levels(threshold, threshold);
    // Removed each round, so each threshold's checks see only the lines it wrote.
    platform::RemoveFile(file);
    log.Write(threshold, 1, "a.cpp", file.c_str(), "at");
    log.Write(threshold + 1, 1, "a.cpp", file.c_str(), "above");
    log.WriteHex(threshold, 1, "a.cpp", file.c_str(), "x", 1, "dump at");
    log.WriteHex(threshold + 1, 1, "a.cpp", file.c_str(), "x", 1, "dump above");
    std::string text = ReadFile(file);
    EXPECT_NE(text.find("|at\n"), std::string::npos) << threshold;
    EXPECT_EQ(text.find("|above\n"), std::string::npos) << threshold;
    EXPECT_NE(text.find("|dump at\n"), std::string::npos) << threshold;
    EXPECT_EQ(text.find("dump above"), std::string::npos) << threshold;
  }
}

// The column ruler written after each dump's header line: 16 hex columns, then the character
// column.
const char kRuler[] = "-1--2--3--4--5--6--7--8-Hex-2--3--4--5--6--7--8  ---------ASCII CODE---------\n";

TEST_F(LogTest, HexDumpRows) {
  std::string file = dir_.File("vekrdx.log");
  Logger log(carvex::kLogConfig);
  log.set_levels(3, 6);
  // Bytes below 0x20 show as '.', 0x7f and above as '*', and the rest as themselves. '%' and 's'
  // are printed as data, not read as format.
  const unsigned char bytes[17] = {0x02, 0x00, 0x0d, 'A', 'b', '~', 0x7f, 0x80, 0xff,
                                   0x1f, 0x20, '0',  '9', '%', 's', 0x03, 'Z'};
  log.WriteHex(common::kDebug, 88, "WPinPad.cpp", file.c_str(), bytes, 17, "send len[%d]:", 17);
  // 17 bytes make one full row and one row with a single byte. The hex area is 48 characters (16 ×
  // "xx "), so "5a " is padded with 45 spaces, and 6 spaces separate it from the character column.
  // Under carvex the dump ends with two extra line ends.
  std::string expected = std::string(" DEBUG|20170821101348|______WPinPad.cpp:88|cvex|send len[17]:\n") + kRuler +
                         "02 00 0d 41 62 7e 7f 80 ff 1f 20 30 39 25 73 03       ...Ab~***. 09%s.\n"
                         "5a " +
                         std::string(45, ' ') + std::string(6, ' ') + "Z\n" + "\n\n";
  EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(LogTest, EmptyAndNegativeDumpsWriteHeaderAndRulerOnly) {
  struct Case {
    const common::LogConfig* config;
    const char* tail;
  } cases[] = {{&carvex::kLogConfig, "\n\n"}, {&hostlink::kLogConfig, ""}};
  for (const Case& c : cases) {
    for (int length : {0, -5}) {
      Logger log(*c.config);
      log.set_folder(dir_.path());
      log.set_levels(3, 6);
      std::string file = dir_.File("vekrdx.log");
      platform::RemoveFile(file);
      testutil::WriteFile(file, "");  // hostlink picks vekrdx.log when it exists
      log.WriteHex(common::kData, 1, "h.cpp", c.config->file_in_own_folder ? "COMM-1.0" : file.c_str(), "abc", length,
                   "empty");
      std::string text = ReadFile(file);
      std::string header_end = "|empty\n";
      size_t pos = text.find(header_end);
      ASSERT_NE(pos, std::string::npos) << text;
      EXPECT_EQ(text.substr(pos + header_end.size()), std::string(kRuler) + c.tail) << length;
    }
  }
}

// A sink takes the lines and dumps the file would get, byte for byte, and
// the file is not touched while it is set.
TEST_F(LogTest, SinkTakesWhatTheFileWouldGet) {
  // Static so the capture-free sink lambda can reach it. It is cleared because a static outlives a
  // single run of the test.
  static std::string taken;
  taken.clear();
  const std::string file = dir_.File("vekrdx.log");
  Logger log(carvex::kLogConfig);
  log.set_levels(6, 6);
  auto write_both = [&] {
    log.Write(common::kHint, 42, "carvex.cpp", file.c_str(), "value=%d", 42);
    log.WriteHex(common::kDebug, 88, "WPinPad.cpp", file.c_str(), "Z~", 2, "send len[%d]:", 2);
  };
  log.set_sink([](const std::string& bytes) { taken += bytes; });
  write_both();
  EXPECT_FALSE(platform::FileExists(file));
  log.set_sink(nullptr);
  write_both();
  EXPECT_NE(taken.find("|value=42\n"), std::string::npos);
  // The clock stands still, so the file version of the same two calls must equal what the sink
  // took, byte for byte.
  EXPECT_EQ(ReadFile(file), taken);
}

TEST_F(LogTest, AllgateWritesNoDumps) {
  std::string file = dir_.File("vekrdx.log");
  Logger log(allgate::kLogConfig);
  log.set_levels(6, 6);
  // Under allgate, even a dump at kAlways with both levels at 6 writes nothing, header included.
  log.WriteHex(common::kAlways, 1, "a.cpp", file.c_str(), "abc", 3, "dump");
  EXPECT_FALSE(platform::FileExists(file));
}

TEST_F(LogTest, LinesAreCutAtTheLongestLine) {
  struct Case {
    const common::LogConfig* config;
    size_t longest;
  } cases[] = {{&carvex::kLogConfig, 1024}, {&allgate::kLogConfig, 1024}, {&hostlink::kLogConfig, 4096}};
  std::string big(6000, 'x');
  for (const Case& c : cases) {
    Logger log(*c.config);
    log.set_folder(dir_.path());
    std::string file = dir_.File("cut.log");
    const char* target = c.config->file_in_own_folder ? "COMM-1.0" : file.c_str();
    // Resolved before the write, so a file left from an earlier case can be removed first.
    std::string path = log.FilePath(target);
    platform::RemoveFile(path);
    log.Write(common::kError, 1, "a.cpp", target, "%s", big.c_str());
    std::string text = ReadFile(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.size(), c.longest + 1);
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST_F(LogTest, RollOverAtExactly100MiB) {
  namespace fs = std::filesystem;
  std::string file = dir_.File("vekrdx.log");
  std::string moved = file + ".20170821101348";
  Logger log(carvex::kLogConfig);

  testutil::WriteFile(file, "");
  fs::resize_file(file, common::kRollOverSize - 1);
  log.Write(common::kError, 1, "a.cpp", file.c_str(), "kept");
  EXPECT_FALSE(platform::FileExists(moved));
  // One byte short of kRollOverSize keeps the file. The 53 added bytes are the line "
  // ERROR|…|…a.cpp:1|cvex|kept\n": 6 + 1 + 14 + 1 + 20 + 1 + 4 + 1 + 4 + 1.
  EXPECT_EQ(platform::FileSize(file), common::kRollOverSize - 1 + 53);

  fs::resize_file(file, common::kRollOverSize);
  // A file that has reached kRollOverSize is renamed with the stamp as a suffix, and the line
  // starts a new file.
  log.Write(common::kError, 1, "a.cpp", file.c_str(), "fresh");
  EXPECT_EQ(platform::FileSize(moved), common::kRollOverSize);
  EXPECT_EQ(ReadFile(file), " ERROR|20170821101348|_____________a.cpp:1|cvex|fresh\n");
}

TEST_F(LogTest, HostlinkChoosesItsFileInItsFolder) {
  Logger log(hostlink::kLogConfig);
  log.set_folder(dir_.path());
  auto write = [&](const char* text) { log.Write(common::kError, 1, "h.cpp", "COMM-1.0", "%s", text); };

  // hostlink.log is the default; an existing vekrdx.log takes over; an existing vekips.log wins
  // over vekrdx.log.
  write("one");
  EXPECT_NE(ReadFile(dir_.File("hostlink.log")).find("|one\n"), std::string::npos);
  testutil::WriteFile(dir_.File("vekrdx.log"), "");
  write("two");
  EXPECT_NE(ReadFile(dir_.File("vekrdx.log")).find("|two\n"), std::string::npos);
  testutil::WriteFile(dir_.File("vekips.log"), "");
  write("three");
  EXPECT_NE(ReadFile(dir_.File("vekips.log")).find("|three\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_.File("vekrdx.log")).find("three"), std::string::npos);
}

TEST_F(LogTest, MissingFoldersAreCreatedForHostlinkOnly) {
  std::string deep = platform::JoinPath(dir_.File("a"), "b");
  Logger hostlink(hostlink::kLogConfig);
  hostlink.set_folder(deep);
  // The hostlink config creates both missing levels of the folder before it writes.
  hostlink.Write(common::kError, 1, "h.cpp", "COMM-1.0", "made");
  EXPECT_NE(ReadFile(platform::JoinPath(deep, "hostlink.log")).find("|made\n"), std::string::npos);

  // carvex does not create folders: the line is dropped without a fuss.
  std::string missing = platform::JoinPath(dir_.File("c"), "vekrdx.log");
  Logger carvex(carvex::kLogConfig);
  carvex.Write(common::kError, 1, "a.cpp", missing.c_str(), "dropped");
  carvex.WriteHex(common::kAlways, 1, "a.cpp", missing.c_str(), "x", 1, "dropped");
  EXPECT_FALSE(platform::FileExists(missing));
}

TEST_F(LogTest, TimeStampStyles) {
  char out[15];
  // Style 1 gives 14 digits down to the second, style 3 gives 10 digits from a two-digit year, and
  // style 2 gives an empty text; 15 bytes fit the longest plus its terminator.
  common::HLP_TimeStamp(out, 1);
  EXPECT_STREQ(out, "20170821101348");
  common::HLP_TimeStamp(out, 3);
  EXPECT_STREQ(out, "1708211013");
  common::HLP_TimeStamp(out, 2);
  EXPECT_STREQ(out, "");
}

TEST_F(LogTest, LibraryInstanceBehindTheFreeFunctions) {
  std::string file = dir_.File("vekrdx.log");
  common::Logger& log = common::LibraryLog();
  log.set_config(carvex::kLogConfig);
  // HLP_WriteLog and HLP_WriteHexLog write through this shared instance, so its config and levels
  // decide what they write.
  log.set_levels(3, 5);
  common::HLP_WriteLog(common::kWarn, 7, "c.cpp", file.c_str(), "n=%d", 1);
  common::HLP_WriteHexLog(common::kDebug, 8, "c.cpp", file.c_str(), "A", 1, "d=%d", 2);
  // The one-byte row: "41" and 46 spaces fill the 48-character hex area, and 6 spaces come before
  // the character column.
  EXPECT_EQ(ReadFile(file), std::string("  WARN|20170821101348|_____________c.cpp:7|cvex|n=1\n"
                                        " DEBUG|20170821101348|_____________c.cpp:8|cvex|d=2\n") +
                                kRuler + "41" + std::string(46, ' ') + std::string(6, ' ') + "A\n\n\n");
}

#ifndef _WIN32
// Logs tell of transactions: a new log file is the till's account's alone,
// whatever the process's umask lets others have.
TEST_F(LogTest, NewLogFilesAreOwnerOnly) {
  // With the mask cleared, the mode comes only from what the logger asks for, so 0600 shows it
  // restricts the file itself. The mask is restored before any ASSERT can end the test early.
  const mode_t old_mask = umask(0);
  Logger log(carvex::kLogConfig);
  log.set_levels(6, 6);
  const std::string file = dir_.File("owner.log");
  log.Write(common::kError, 1, "x.cpp", file.c_str(), "line");
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

}  // namespace
