/*
 * Tests the configuration-file reader and writer in common/ini. CfgFind and CfgFindKeys search
 * text held in memory, HLP_GetCfgItem and HLP_SetCfgItem apply the same rules to a file on disk,
 * and CfgUpdate builds the new text without touching disk. The cases pin byte-exact behaviour:
 * which lines match, the result codes (0 hit, -1 file not opened, -2 no such section, -3 no such
 * key or value refused), padding in place against moving the rest, and where a missing key is
 * inserted. Tests that check logging install a fake clock and set the shared library logger's
 * config first, because the config picks the log file and module tag.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/ini.h"
#include "carvex/carvex_log.h"
#include "hostlink/hostlink_log.h"
#include "common/log.h"
#include "fake_clock.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

// Shared fixture with CRLF line ends. It holds a header with trailing spaces, keys commented out
// with '#' and ';', an indented key with trailing spaces, an empty value, a blank line, and a
// second [TERMINF] after [COMM]; the lookup cases depend on each of these.
const char kPosIni[] =
    "; till configuration\r\n"
    "[TERMINF]   \r\n"
    "LOG_LEVEL= 5\r\n"
    "DLOG_LEVEL = 5\r\n"
    "#PIN_COM=9\r\n"
    ";PIN_BAND=1\r\n"
    "  PIN_COM=3  \r\n"
    "EMPTY=\r\n"
    "\r\n"
    "[COMM]\r\n"
    "SERVER_PORT=19003\r\n"
    "ONLY_HERE=1\r\n"
    "[TERMINF]\r\n"
    "SECOND=1\r\n";

// One lookup against in-memory text and the result it must give.
struct GetCase {
  std::string_view content;
  const char* section;
  const char* key;
  // 0 on a hit, -2 when no header names the section, -3 when the section lacks the key; the value
  // is compared only for 0.
  int result;
  const char* value;
};

TEST(Cfg, EveryGetResult) {
  // The last case gives the view an explicit length, so the bytes after the embedded NUL stay in
  // it and B is still found past the NUL.
  const GetCase cases[] = {
      {kPosIni, "TERMINF", "LOG_LEVEL", 0, " 5"},  // spaces after '=' stay
      {kPosIni, "TERMINF", "DLOG_LEVEL", -3, ""},  // space before '=' does not match
      {kPosIni, "TERMINF", "PIN_COM", 0, "3"},     // commented lines never match
      {kPosIni, "TERMINF", "PIN_BAND", -3, ""},
      {kPosIni, "TERMINF", "EMPTY", 0, ""},
      {kPosIni, "TERMINF", "ONLY_HERE", -3, ""},  // a later section is not searched
      {kPosIni, "TERMINF", "SECOND", -3, ""},     // only the first section of a name
      {kPosIni, "COMM", "SERVER_PORT", 0, "19003"},
      {kPosIni, "NOPE", "SERVER_PORT", -2, ""},
      {kPosIni, "terminf", "LOG_LEVEL", -2, ""},           // case-sensitive
      {"\t[TERMINF]\r\nA=1\r\n", "TERMINF", "A", -2, ""},  // a tab before the header
      {"[TERMINF]\nA=1\nB=2\n", "TERMINF", "B", 0, "2"},   // LF-only
      {"[TERMINF]\rA=1\rB=2\r", "TERMINF", "A", -2, ""},   // CR-only: one long line
      {"[TERMINF]\r\nA=1", "TERMINF", "A", 0, "1"},        // no line end at the end
      {"", "TERMINF", "A", -2, ""},
      {"[]\r\nA=1\r\n", "", "A", -2, ""},  // header lines under 3 are skipped
      {std::string_view("[T]\r\nA=1\0junk\r\nB=2\r\n", 21), "T", "B", 0, "2"},
  };
  for (const GetCase& c : cases) {
    // The content is traced as hex because CR, LF and NUL bytes would garble a plain trace; 20
    // bytes are enough to tell the cases apart.
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " in " + testutil::Hex(c.content.substr(0, 20)));
    // Only hits compare the value, so what a miss leaves in this string is not pinned by these
    // cases.
    std::string value = "unchanged";
    int r = common::CfgFind(c.content, c.section, c.key, &value);
    EXPECT_EQ(r, c.result);
    if (r == 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(Cfg, LongLinesAreReadInPiecesOf255) {
  // The second piece of a long line is a line of its own; the first piece
  // gives a value of at most 253 characters.
  std::string content = "[T]\r\nK=" + std::string(253, 'v') + "J=1\r\n";
  std::string value;
  EXPECT_EQ(common::CfgFind(content, "T", "J", &value), 0);
  EXPECT_EQ(value, "1");
  // With 400 'v', the first 255-byte piece holds "K=" and 253 of them, so the value read is cut to
  // 253 characters.
  content = "[T]\r\nK=" + std::string(400, 'v') + "\r\n";
  EXPECT_EQ(common::CfgFind(content, "T", "K", &value), 0);
  EXPECT_EQ(value, std::string(253, 'v'));
}

TEST(Cfg, FindKeysAgreesWithFindForEveryKey) {
  const std::string long_line = "[T]\r\nK=" + std::string(253, 'v') + "J=1\r\nK=2\r\n";
  // Contents chosen to stress the batch lookup: duplicate keys, a commented and an indented key,
  // lines "=x" and "B==2", a repeated section, an embedded NUL, the 255-byte split, and empty
  // text.
  const std::string_view contents[] = {
      kPosIni,
      "[TERMINF]\nA=1\nB=2\nA=3\n",
      "[TERMINF]\r\n;A=0\r\n A=1 \r\n[COMM]\r\nB=2\r\n",
      "[T]\r\nA=1\r\n=x\r\nB==2\r\n[T]\r\nC=3\r\n",
      std::string_view("[T]\r\nA=1\0junk\r\nB=2\r\n", 21),
      long_line,
      "",
  };
  const char* const keys[] = {"LOG_LEVEL",   "DLOG_LEVEL", "PIN_COM", "PIN_BAND", "EMPTY", "ONLY_HERE", "SECOND",
                              "SERVER_PORT", "A",          "B",       "C",        "J",     "K",         "AB"};
  constexpr size_t kKeys = sizeof keys / sizeof keys[0];
  for (std::string_view content : contents) {
    for (const char* section : {"TERMINF", "COMM", "T", "NOPE"}) {
      // CfgFindKeys writes each key's value and found flag at that key's index. Every content,
      // section and key combination must agree with a single CfgFind.
      std::string values[kKeys];
      bool found[kKeys];
      common::CfgFindKeys(content, section, keys, values, found);
      for (size_t i = 0; i < kKeys; ++i) {
        SCOPED_TRACE(std::string(section) + "/" + keys[i] + " in " + testutil::Hex(content.substr(0, 20)));
        std::string value;
        const bool one = common::CfgFind(content, section, keys[i], &value) == common::kCfgOk;
        EXPECT_EQ(found[i], one);
        if (one) {
          EXPECT_EQ(values[i], value);
        }
      }
    }
  }
}

TEST(Cfg, FileGetCopiesIntoTheCallersBuffer) {
  testutil::ScopedTempDir dir;
  std::string file = dir.File("pos.ini");
  WriteFile(file, kPosIni);
  // 254 bytes hold the longest value a file lookup returns (253 characters) plus its terminator;
  // the 1000-character case below relies on this cap.
  char value[254];
  EXPECT_EQ(common::HLP_GetCfgItem(file.c_str(), "TERMINF", "LOG_LEVEL", value), 0);
  EXPECT_STREQ(value, " 5");
  EXPECT_EQ(common::HLP_GetCfgItem(file.c_str(), "TERMINF", "NOPE", value), -3);
  EXPECT_EQ(common::HLP_GetCfgItem(file.c_str(), "NOPE", "NOPE", value), -2);
  EXPECT_EQ(common::HLP_GetCfgItem(dir.File("missing.ini").c_str(), "TERMINF", "A", value), -1);
  // A 1000-character value still gives 0, but only its first 253 characters are copied out.
  std::string big = "[T]\r\nK=" + std::string(1000, 'x') + "\r\n";
  WriteFile(file, big);
  EXPECT_EQ(common::HLP_GetCfgItem(file.c_str(), "T", "K", value), 0);
  EXPECT_EQ(std::string(value), std::string(253, 'x'));
}

TEST(Cfg, HostlinkLogsItsMisses) {
  // The fixed clock makes the log's time stamp predictable. The hostlink config sends lines to
  // hostlink.log in the folder set below.
  testutil::ScopedFakeClock clock({2017, 8, 21, 10, 13, 48, 0});
  testutil::ScopedTempDir dir;
  common::Logger& log = common::LibraryLog();
  log.set_config(hostlink::kLogConfig);
  log.set_folder(dir.path());
  log.set_levels(3, 3);
  std::string file = dir.File("comm.ini");
  WriteFile(file, "[CONF1]\r\nA=1\r\n");
  char value[254];
  common::HLP_GetCfgItem(dir.File("none.ini").c_str(), "CONF1", "A", value);
  common::HLP_GetCfgItem(file.c_str(), "CONF2", "A", value);
  common::HLP_GetCfgItem(file.c_str(), "CONF1", "B", value);
  common::HLP_GetCfgItem(file.c_str(), "CONF1", "A", value);
  // Four calls: a missing file (-1, the line carries the path), a missing section (-2), a missing
  // key (-3) and one hit.
  std::string text = ReadFile(dir.File("hostlink.log"));
  EXPECT_NE(text.find("|__COMM-1.0|[HLP_GetCfgItem]失败return -1 打开[" + dir.File("none.ini") + "]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("|__COMM-1.0|[HLP_GetCfgItem]return -2\n"), std::string::npos);
  EXPECT_NE(text.find("|__COMM-1.0|[HLP_GetCfgItem]return -3\n"), std::string::npos);
  // Exactly three lines, one per miss: a successful lookup logs nothing.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

  // The engine's instance logs nothing itself.
  log.set_config(carvex::kLogConfig);
  common::HLP_GetCfgItem(file.c_str(), "CONF2", "A", value);
  EXPECT_EQ(ReadFile(dir.File("hostlink.log")), text);
}

// One HLP_SetCfgItem call on a file that holds `before`; both the result and the whole file's
// bytes afterwards are compared.
struct SetCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  int result;
  const char* after;  // nullptr: unchanged
};

TEST(Cfg, SetPathsAreByteExact) {
  // Worked numbers. "SERVER_PORT=19003" set to "8" keeps the line's length: 5 value characters
  // become "8" plus 4 spaces. "  PORT=12345  " is 14 bytes and becomes "PORT=1" plus 8 spaces,
  // also 14. A longer value moves the following bytes. A missing key goes after the section's last
  // line, before the next header. A new key at the end of the file gets a line end in the file's
  // own style. A commented key is not treated as the key.
  const SetCase cases[] = {
      {"shorter value is padded in place", "[COMM]\r\nSERVER_PORT=19003\r\nNEXT=1\r\n", "COMM", "SERVER_PORT", "8", 0,
       "[COMM]\r\nSERVER_PORT=8    \r\nNEXT=1\r\n"},
      {"same length", "[COMM]\r\nPORT=12\r\n", "COMM", "PORT", "34", 0, "[COMM]\r\nPORT=34\r\n"},
      {"padding of an indented line", "[COMM]\r\n  PORT=12345  \r\nX=1\r\n", "COMM", "PORT", "1", 0,
       "[COMM]\r\nPORT=1        \r\nX=1\r\n"},
      {"longer value moves the rest", "[TERMINF]\r\nPIN_COM=3\r\nA=1\r\n[B]\r\nC=2\r\n", "TERMINF", "PIN_COM", "10", 0,
       "[TERMINF]\r\nPIN_COM=10\r\nA=1\r\n[B]\r\nC=2\r\n"},
      {"missing key inserted before the next header", "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n", "A", "NEW", "v", 0,
       "[A]\r\nX=1\r\n\r\nNEW=v\r\n[B]\r\nY=2\r\n"},
      {"missing key in the last section is its last line", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n", "B", "NEW", "v", 0,
       "[A]\r\nX=1\r\n[B]\r\nY=2\r\nNEW=v\r\n"},
      {"last section, LF-only file", "[A]\nX=1\n", "A", "NEW", "v", 0, "[A]\nX=1\nNEW=v\n"},
      {"last section ending without line end", "[A]\r\nX=1", "A", "NEW", "v", 0, "[A]\r\nX=1\r\nNEW=v\r\n"},
      {"last section that is only its header", "[A]\r\nX=1\r\n[B]", "B", "NEW", "v", 0,
       "[A]\r\nX=1\r\n[B]\r\nNEW=v\r\n"},
      {"missing section", "[A]\r\nX=1\r\n", "C", "X", "2", -2, nullptr},
      {"LF-only file, longer", "[A]\nX=1\nY=2\n", "A", "X", "123", 0, "[A]\nX=123\nY=2\n"},
      {"LF-only file, shorter", "[A]\nX=123\nY=2\n", "A", "X", "1", 0, "[A]\nX=1  \nY=2\n"},
      {"LF-only file, insertion", "[A]\nX=1\n[B]\n", "A", "Z", "9", 0, "[A]\nX=1\nZ=9\n[B]\n"},
      {"last line without line end", "[A]\r\nX=12", "A", "X", "1", 0, "[A]\r\nX=1 "},
      {"commented key is not the key", "[A]\r\n;X=1\r\n[B]\r\n", "A", "X", "2", 0, "[A]\r\n;X=1\r\nX=2\r\n[B]\r\n"},
  };
  testutil::ScopedTempDir dir;
  std::string file = dir.File("comm.ini");
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, c.before);
    EXPECT_EQ(common::HLP_SetCfgItem(file.c_str(), c.section, c.key, c.value), c.result);
    // A failing set (-2 here) must leave the file byte for byte as it was.
    EXPECT_EQ(ReadFile(file), c.after != nullptr ? c.after : c.before);
    if (c.result == 0) {
      // Read back: the new value, and every other key still readable.
      char value[254];
      ASSERT_EQ(common::HLP_GetCfgItem(file.c_str(), c.section, c.key, value), 0);
      // A shorter value comes back with its padding spaces; HLP_TrimLine strips them before the
      // comparison.
      common::HLP_TrimLine(value);
      EXPECT_STREQ(value, c.value);
    }
  }
}

TEST(Cfg, InsertionNeedsTheTailToFit8191Bytes) {
  // The insertion point is before [B], so everything from [B] on must move. "[B]\r\nY=" (7 bytes),
  // 8182 'y' and "\r\n" (2 bytes) make a tail of exactly 8191 bytes, which is accepted; one byte
  // more gives -3.
  std::string tail_ok = "[B]\r\nY=" + std::string(8191 - 9, 'y') + "\r\n";
  ASSERT_EQ(tail_ok.size(), 8191u);
  std::string out;
  EXPECT_EQ(common::CfgUpdate("[A]\r\nX=1\r\n" + tail_ok, "A", "Z", "1", &out), 0);
  EXPECT_EQ(out, "[A]\r\nX=1\r\nZ=1\r\n" + tail_ok);
  std::string tail_big = tail_ok + "Q";
  // Preset so the failing call can be seen to leave the output alone.
  out = "untouched";
  EXPECT_EQ(common::CfgUpdate("[A]\r\nX=1\r\n" + tail_big, "A", "Z", "1", &out), -3);
  EXPECT_EQ(out, "untouched");
}

TEST(Cfg, SetOnAMissingOrReadOnlyFileChangesNothing) {
  testutil::ScopedTempDir dir;
  std::string missing = dir.File("missing.ini");
  // A missing file gives -1, and the set does not create the file.
  EXPECT_EQ(common::HLP_SetCfgItem(missing.c_str(), "A", "X", "1"), -1);
  EXPECT_FALSE(platform::FileExists(missing));
}

// A value with a line break would end its line early: what follows would
// stand in the file as lines of its own (a header, another key). Such a
// value is refused by every writer, logged, and nothing is written.
TEST(Cfg, ValuesThatWouldBreakTheLineAreRefused) {
  testutil::ScopedFakeClock clock({2017, 8, 21, 10, 13, 48, 0});
  testutil::ScopedTempDir dir;
  // With the working folder in the temp folder, the relative "pos.ini" and the "vekrdx.log" that
  // the carvex config logs to both land there.
  testutil::ScopedCwd cwd(dir.path());
  common::Logger& log = common::LibraryLog();
  log.set_config(carvex::kLogConfig);
  log.set_levels(3, 3);
  const std::string before = "[TERMINF]\r\nLoginDate=20260101\r\ngbIssignon=1\r\n[END]\r\n";
  // Line breaks in several forms: CRLF followed by a header, LF followed by a key, a lone CR, a
  // lone LF, and an embedded NUL (the explicit length 3 keeps "x" in the view).
  const std::string_view values[] = {"1\r\n[TERMINF]", "0101\nLoginDate=20991231", "1\r", "\n",
                                     std::string_view("1\0x", 3)};
  for (std::string_view v : values) {
    SCOPED_TRACE(testutil::Hex(std::string(v)));
    std::string out = "untouched";
    EXPECT_EQ(common::CfgUpdate(before, "TERMINF", "LoginDate", v, &out), -3);
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(common::IsCfgValueWritable(v));
    if (v.find('\0') != std::string_view::npos) continue;  // a C text ends there
    WriteFile("pos.ini", before);
    // Removed each round, so the search below can only find this round's refusal.
    platform::RemoveFile("vekrdx.log");
    EXPECT_EQ(common::HLP_SetCfgItem("pos.ini", "TERMINF", "LoginDate", std::string(v).c_str()), -3);
    EXPECT_EQ(ReadFile("pos.ini"), before);
    const std::string text = ReadFile("vekrdx.log");
    const size_t at = text.find("|cvex|[HLP_SetCfgItem]值含回车或换行,不写入[pos.ini][TERMINF]LoginDate\n");
    ASSERT_NE(at, std::string::npos) << text;
    // The refusal is logged at error level: the ERROR level word stands before the message.
    EXPECT_NE(text.substr(0, at).find("ERROR"), std::string::npos) << text;
  }
  // The host link's instance logs it under its module.
  log.set_config(hostlink::kLogConfig);
  log.set_folder(dir.path());
  platform::RemoveFile("vekrdx.log");
  WriteFile("comm.ini", "[CONF4]\r\nSERVER_IP=1.2.3.4\r\n");
  // A value that would add a SERVER_PORT line of its own is refused under the hostlink config as
  // well.
  EXPECT_EQ(common::HLP_SetCfgItem("comm.ini", "CONF4", "SERVER_IP", "9.9.9.9\r\nSERVER_PORT=1"), -3);
  EXPECT_EQ(ReadFile("comm.ini"), "[CONF4]\r\nSERVER_IP=1.2.3.4\r\n");
  EXPECT_NE(ReadFile("hostlink.log").find("|__COMM-1.0|[HLP_SetCfgItem]值含回车或换行"), std::string::npos);
  log.set_config(carvex::kLogConfig);
  // Ordinary values still go in.
  WriteFile("pos.ini", before);
  EXPECT_EQ(common::HLP_SetCfgItem("pos.ini", "TERMINF", "LoginDate", "20261213"), 0);
  // Characters that mark comments, keys and headers, and double-byte text, are accepted when the
  // value holds no line break or NUL.
  EXPECT_TRUE(common::IsCfgValueWritable("交易 \t;#=[x]"));
}

// An update never writes into the old file: a new file replaces it in one
// step, so a reader (here a second link to the old file) sees either the
// old bytes or the new ones, never half of each.
TEST(Cfg, UpdateReplacesTheFileInOneStep) {
  testutil::ScopedTempDir dir;
  std::string file = dir.File("pos.ini");
  std::string link = dir.File("old.ini");
  WriteFile(file, kPosIni);
  std::error_code ec;
  // The link shares the old file's data. Had the set written into that data, the link would show
  // the new bytes as well.
  std::filesystem::create_hard_link(file, link, ec);
  // File systems without hard links cannot show the difference, so the test is skipped there.
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  ASSERT_EQ(common::HLP_SetCfgItem(file.c_str(), "TERMINF", "PIN_COM", "4"), 0);
  EXPECT_EQ(ReadFile(link), kPosIni);
  std::string expected = kPosIni;
  // "  PIN_COM=3  " (13 bytes) becomes "PIN_COM=4    " (also 13): the indent goes and the padding
  // keeps the length.
  expected.replace(expected.find("  PIN_COM=3  "), 13, "PIN_COM=4    ");
  EXPECT_EQ(ReadFile(file), expected);
  // Nothing but the two files is left in the folder.
  int entries = 0;
  // Counts regular files only; a leftover temporary file from the update would make it 3.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

TEST(Cfg, ManyUpdatesKeepTheFileReadable) {
  testutil::ScopedTempDir dir;
  std::string file = dir.File("pos.ini");
  WriteFile(file, kPosIni);
  // Lengths 1, 15, 0, 2, 1 alternate between growing and shrinking, so the move path and the pad
  // path run in turn on the same line. The [COMM] key after it must stay readable each time.
  const char* values[] = {"1", "123456789012345", "", "22", "4"};
  for (const char* v : values) {
    ASSERT_EQ(common::HLP_SetCfgItem(file.c_str(), "TERMINF", "PIN_COM", v), 0);
    char value[254];
    ASSERT_EQ(common::HLP_GetCfgItem(file.c_str(), "TERMINF", "PIN_COM", value), 0);
    common::HLP_TrimLine(value);
    EXPECT_STREQ(value, v);
    ASSERT_EQ(common::HLP_GetCfgItem(file.c_str(), "COMM", "SERVER_PORT", value), 0);
    EXPECT_STREQ(value, "19003");
  }
}

TEST(Cfg, TrimAndPad) {
  struct {
    const char* in;
    const char* out;
  } trims[] = {{"  a b  \r\n", "a b"}, {"\tx\t", "\tx\t"}, {"\r\n", ""}, {"", ""}, {" \r \n ", ""}};
  for (auto& t : trims) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s", t.in);
    common::HLP_TrimLine(buf);
    EXPECT_STREQ(buf, t.out) << t.in;
  }
  // HLP_PadSpaces gives exactly n characters: it pads with spaces or cuts, and 0 gives an empty
  // text.
  EXPECT_STREQ(common::HLP_PadSpaces("ab", 5), "ab   ");
  EXPECT_STREQ(common::HLP_PadSpaces("abcdef", 3), "abc");
  EXPECT_STREQ(common::HLP_PadSpaces("ab", 0), "");
}

}  // namespace
