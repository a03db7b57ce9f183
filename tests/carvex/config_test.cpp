/*
 * Checks carvex's readers of pos.ini and the lookup files transtype.ini, rsp.ini and cardbank.ini,
 * each test in a fresh temporary folder made current so every relative file name lands there.
 * SetUp sends the library log through the engine's configuration at levels 6, and tests read the
 * lines back with LogTexts as LEVEL|text, removing vekrdx.log first when only one call's lines
 * should remain. Variants of pos.ini come from one full text through PosWithout; its [OTHER]
 * section repeats PIN_COM with another value, and the expected PIN_COM of 3 shows that copy is
 * never read.
 */
#include "carvex/config.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/carvex_log.h"
#include "carvex/engine.h"
#include "common/log.h"
#include "engine_log.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

using carvextest::LogTexts;

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines) {
    if (l == text) return true;
  }
  return false;
}

// Every required key and a few optional ones, in GBK as the till writes it.
const char kFullPos[] =
    "[TERMINF]\r\n"
    "PrintReportType=1\r\n"
    "PIN_COM=3\r\n"
    "PIN_BAND=1\r\n"
    "PIN_XOR=2\r\n"
    "TERM_ID= 12345678 \r\n"
    "MCHT_ID=898440154990001\r\n"
    "PACK_TYPE=21\r\n"
    "MCHT_NAME=  测试商户  \r\n"
    "MCHT_E_NAME=Test Shop\r\n"
    "TPDU=6000120000\r\n"
    "printMode=1\r\n"
    "rdxPrintMode=4\r\n"
    "COMM_TIMEOUT_FIRST=90\r\n"
    "COMM_TIMEOUT_OTHER=30\r\n"
    "giCARDPRT=./slip/card.txt\r\n"
    "HintBox=1\r\n"
    "[OTHER]\r\n"
    "PIN_COM=9\r\n";

// pos.ini of kFullPos without the line of `key`, with `extra` lines added
// to the section.
std::string PosWithout(const std::string& key, const std::string& extra = "") {
  std::string text = kFullPos;
  if (!key.empty()) {
    // With the CRLF in front the key matches only at a line start, and the first hit lies in
    // [TERMINF], ahead of the [OTHER] copy of PIN_COM.
    size_t at = text.find("\r\n" + key + "=");
    // The count spans from the CRLF before the line to the one after it, which is the line's
    // length plus two, so starting after the first CRLF it drops the line with its own CRLF: 11
    // bytes for PIN_COM=3.
    text.erase(at + 2, text.find("\r\n", at + 2) - at);
  }
  // Inserting before [OTHER] places the extra lines at the end of [TERMINF]; each must bring its
  // own CRLF.
  text.insert(text.find("[OTHER]"), extra);
  return text;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(6, 6);
  }
  int InitCfg() { return carvex::InitCfg(config_, slip_path_); }

  testutil::ScopedTempDir dir_;
  // Declared after dir_, so the folder exists before it is made current, and the old directory is
  // back before the folder goes.
  testutil::ScopedCwd cwd_{dir_.path()};
  carvex::TerminalConfig config_{};
  carvex::SlipPath slip_path_{};
};

TEST_F(ConfigTest, InitCfgReadsEveryKeyAndLogsThem) {
  WriteFile("pos.ini", kFullPos);
  // The 0x5A filler shows that InitCfg clears the record itself.
  std::memset(&config_, 0x5A, sizeof config_);
  ASSERT_EQ(InitCfg(), 0);

  EXPECT_EQ(config_.PrintReportType, 1);
  EXPECT_EQ(config_.PIN_COM, 3);
  EXPECT_EQ(config_.PIN_BAND, 1);
  EXPECT_EQ(config_.PIN_XOR, 2);
  EXPECT_STREQ(config_.stermid, "12345678");
  EXPECT_STREQ(config_.smchtid, "898440154990001");
  // PACK_TYPE=21 is taken as the hex byte 0x21.
  EXPECT_EQ(config_.PACK_TYPE, 0x21);
  EXPECT_STREQ(config_.MCHT_NAME, "测试商户");
  EXPECT_STREQ(config_.MCHT_E_NAME, "Test Shop");
  EXPECT_STREQ(config_.TPDU, "6000120000");
  EXPECT_EQ(config_.printMode, 1);
  EXPECT_EQ(config_.rdxPrintMode, 4);
  EXPECT_EQ(config_.COMM_TIMEOUT_FIRST, 90);
  EXPECT_EQ(config_.COMM_TIMEOUT_OTHER, 30);
  EXPECT_STREQ(slip_path_, "./slip/card.txt");
  EXPECT_EQ(config_.HintBox, 1);
  // The record is cleared first: nothing of the old bytes survives behind
  // the texts.
  EXPECT_EQ(config_.MCHT_NAME[sizeof config_.MCHT_NAME - 1], '\0');
  EXPECT_EQ(config_.stermid[8], '\0');

  // Values are logged trimmed, in brackets; giCARDPRT and HintBox are never logged.
  const std::vector<std::string> expected = {
      "ALWAYS|begin InitCfg",
      "ALWAYS|PrintReportType=[1]",
      "ALWAYS|PIN_COM=[3]",
      "ALWAYS|PIN_BAND=[1]",
      "ALWAYS|PIN_XOR=[2]",
      "ALWAYS|TERM_ID=[12345678]",
      "ALWAYS|MCHT_ID=[898440154990001]",
      "ALWAYS|PACK_TYPE=[21]",
      "ALWAYS|MCHT_NAME=[测试商户]",
      "ALWAYS|MCHT_E_NAME=[Test Shop]",
      "ALWAYS|TPDU=[6000120000]",
      "ALWAYS|printMode=[1]",
      "ALWAYS|rdxPrintMode=[4]",
      "ALWAYS|COMM_TIMEOUT_FIRST=[90]",
      "ALWAYS|COMM_TIMEOUT_OTHER=[30]",
      "ALWAYS|end InitCfg",
  };
  EXPECT_EQ(LogTexts(), expected);
}

// The expected codes follow the key order from -1, with PIN_XOR and TERM_ID both expecting -4.
TEST_F(ConfigTest, InitCfgStopsAtTheFirstMissingRequiredKey) {
  struct {
    const char* key;
    int result;
    const char* last_logged;  // the value line before the miss
  } cases[] = {
      {"PrintReportType", -1, "ALWAYS|begin InitCfg"}, {"PIN_COM", -2, "ALWAYS|PrintReportType=[1]"},
      {"PIN_BAND", -3, "ALWAYS|PIN_COM=[3]"},          {"PIN_XOR", -4, "ALWAYS|PIN_BAND=[1]"},
      {"TERM_ID", -4, "ALWAYS|PIN_XOR=[2]"},           {"MCHT_ID", -5, "ALWAYS|TERM_ID=[12345678]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::remove("vekrdx.log");
    WriteFile("pos.ini", PosWithout(c.key));
    EXPECT_EQ(InitCfg(), c.result);
    std::vector<std::string> lines = LogTexts();
    ASSERT_GE(lines.size(), 2u);
    // The ERROR line ends the log of the call: no later value line and no end line follow it.
    EXPECT_EQ(lines[lines.size() - 2], c.last_logged);
    EXPECT_EQ(lines.back(), std::string("ERROR|No Found ") + c.key);
    // The keys after the missing one are not read.
    EXPECT_EQ(config_.PACK_TYPE, 0);
    EXPECT_EQ(slip_path_[0], '\0');
  }

  // Without pos.ini the first key is missing.
  std::remove("pos.ini");
  EXPECT_EQ(InitCfg(), -1);
}

TEST_F(ConfigTest, InitCfgDefaultsAndFloors) {
  // Only the required keys: every default.
  WriteFile("pos.ini", "[TERMINF]\nPrintReportType=0\nPIN_COM=1\nPIN_BAND=0\nPIN_XOR=0\nTERM_ID=T1\nMCHT_ID=M1\n");
  ASSERT_EQ(InitCfg(), 0);
  // Defaults: PACK_TYPE 1, printMode 2, rdxPrintMode 0, timeouts 120 and 45, slip path
  // ./receipt.txt, HintBox 0.
  EXPECT_EQ(config_.PACK_TYPE, 1);
  EXPECT_STREQ(config_.MCHT_NAME, "商户名");
  EXPECT_STREQ(config_.MCHT_E_NAME, "商户英文名");
  EXPECT_STREQ(config_.TPDU, "6000030000");
  EXPECT_EQ(config_.printMode, 2);
  EXPECT_EQ(config_.rdxPrintMode, 0);
  EXPECT_EQ(config_.COMM_TIMEOUT_FIRST, 120);
  EXPECT_EQ(config_.COMM_TIMEOUT_OTHER, 45);
  EXPECT_STREQ(slip_path_, "./receipt.txt");
  EXPECT_EQ(config_.HintBox, 0);
  // Missing optional keys only show their value line.
  std::vector<std::string> lines = LogTexts();
  EXPECT_TRUE(Contains(lines, "ALWAYS|PACK_TYPE=[1]"));
  EXPECT_TRUE(Contains(lines, "ALWAYS|COMM_TIMEOUT_OTHER=[45]"));
  for (const std::string& l : lines) EXPECT_EQ(l.find("ERROR|"), std::string::npos) << l;

  // The floors are 60 for the first timeout and 15 for the other. Values are read as leading
  // integers, so " 200s" gives 200 and "16x" gives 16, while "abc" or an empty value count as 0
  // and rise to the floor.
  struct {
    const char* first;
    const char* other;
    int want_first;
    int want_other;
  } floors[] = {
      {"30", "0", 60, 15},  {"59", "14", 60, 15},      {"60", "15", 60, 15},
      {"-5", "-1", 60, 15}, {" 200s", "16x", 200, 16}, {"abc", "", 60, 15},
  };
  for (const auto& f : floors) {
    SCOPED_TRACE(std::string(f.first) + "/" + f.other);
    std::string pos = PosWithout("COMM_TIMEOUT_FIRST", std::string("COMM_TIMEOUT_FIRST=") + f.first + "\r\n");
    size_t at = pos.find("COMM_TIMEOUT_OTHER=30");
    // 21 is the length of COMM_TIMEOUT_OTHER=30, so that whole line's text is swapped.
    pos.replace(at, 21, std::string("COMM_TIMEOUT_OTHER=") + f.other);
    WriteFile("pos.ini", pos);
    ASSERT_EQ(InitCfg(), 0);
    EXPECT_EQ(config_.COMM_TIMEOUT_FIRST, f.want_first);
    EXPECT_EQ(config_.COMM_TIMEOUT_OTHER, f.want_other);
  }
}

// At most two leading decimal digits are read as hex nibbles: "123" stops at 0x12, and "1A" stops
// at the letter, giving 1.
TEST_F(ConfigTest, PackTypeIsReadAsAHexByte) {
  struct {
    const char* text;
    int byte;
  } cases[] = {{"21", 0x21}, {"5", 5}, {"1A", 1}, {"04", 4}, {"99", 0x99}, {"4", 4}, {"0", 0}, {"123", 0x12}};
  for (const auto& c : cases) EXPECT_EQ(carvex::PackTypeByte(c.text), c.byte) << c.text;

  // Through pos.ini: the value is trimmed first.
  WriteFile("pos.ini", PosWithout("PACK_TYPE", "PACK_TYPE=  5 \r\n"));
  ASSERT_EQ(InitCfg(), 0);
  EXPECT_EQ(config_.PACK_TYPE, 5);
  EXPECT_TRUE(Contains(LogTexts(), "ALWAYS|PACK_TYPE=[5]"));
}

// "123456交易" keeps 交 because it ends exactly on the eighth byte. For MCHT_ID, 14 digits plus a
// two-byte character would need 16 of its 15 bytes, and the 122-byte path keeps 99.
TEST_F(ConfigTest, TextValuesAreCutToTheirFieldsAtCharacterBoundaries) {
  const std::string long_path = "./" + std::string(120, 'p');
  struct {
    const char* key;
    std::string value;
    // Points into config_ or slip_path_ and is read after each InitCfg refills them.
    const char* field;
    std::string stored;
  } cases[] = {
      {"TPDU", "60000300001234", config_.TPDU, "6000030000"},
      // Eight bytes hold "1234567" and not half of the last character.
      {"TERM_ID", "1234567交易", config_.stermid, "1234567"},
      {"TERM_ID", "123456交易", config_.stermid, "123456交"},
      {"MCHT_ID", "12345678901234交", config_.smchtid, "12345678901234"},
      {"giCARDPRT", long_path, slip_path_, long_path.substr(0, 99)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    WriteFile("pos.ini", PosWithout(c.key, std::string(c.key) + "=" + c.value + "\r\n"));
    ASSERT_EQ(InitCfg(), 0);
    EXPECT_EQ(std::string(c.field), c.stored);
  }
}

TEST_F(ConfigTest, ReadLogLevelsSetsTheEngineLog) {
  // Starting from another tag shows that ReadLogLevels installs the engine's own configuration.
  common::LibraryLog().set_config(common::LogConfig{.fixed_tag = "other"});
  WriteFile("pos.ini", PosWithout("", "LOG_LEVEL=5\r\nDLOG_LEVEL=6\r\n"));
  carvex::ReadLogLevels();
  EXPECT_STREQ(common::LibraryLog().config().fixed_tag, "cvex");
  EXPECT_EQ(common::LibraryLog().message_level(), 5);
  EXPECT_EQ(common::LibraryLog().dump_level(), 6);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"ALWAYS|LOG_LEVEL=[5]", "ALWAYS|DLOG_LEVEL=[6]"}));

  std::remove("vekrdx.log");
  WriteFile("pos.ini", kFullPos);
  carvex::ReadLogLevels();
  // Missing keys give both levels the default 3, each after an ERROR line naming the key.
  EXPECT_EQ(common::LibraryLog().message_level(), 3);
  EXPECT_EQ(common::LibraryLog().dump_level(), 3);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"ERROR|No Found LOG_LEVEL", "ALWAYS|LOG_LEVEL=[3]",
                                                  "ERROR|No Found DLOG_LEVEL", "ALWAYS|DLOG_LEVEL=[3]"}));

  // At level 2 the ERROR line of a missing key is still written.
  WriteFile("pos.ini", PosWithout("", "LOG_LEVEL=2\r\n"));
  std::remove("vekrdx.log");
  carvex::ReadLogLevels();
  EXPECT_EQ(common::LibraryLog().message_level(), 2);
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{"ALWAYS|LOG_LEVEL=[2]", "ERROR|No Found DLOG_LEVEL", "ALWAYS|DLOG_LEVEL=[3]"}));
}

// The code is looked up only in [TRANSTYPE], and the value is trimmed and cut at a character
// boundary to end before byte 60. A miss or an empty code returns -1, leaves trans_name alone and
// logs one ERROR line.
TEST_F(ConfigTest, TransactionNamesAreTrimmedAndCut) {
  const std::string sixty_one = "a" + std::string("交易成功交易成功交易成功交易成功交易成功交易成功交易成功交易成功");
  WriteFile("transtype.ini",
            "[TRANSTYPE]\r\n"
            "001=  消费  \r\n"
            "002=撤销\r\n"
            "003=" +
                sixty_one +
                "\r\n"
                "[OTHER]\r\n"
                "004=x\r\n");
  struct {
    const char* code;
    int result;
    std::string name;
  } cases[] = {
      {"001", 0, "消费"},
      {"002", 0, "撤销"},
      // 65 bytes: a character that would end on byte 61 stays out.
      {"003", 0, sixty_one.substr(0, 59)},
      {"004", -1, "old name"},
      {"", -1, "old name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    records::TransRecord record{};
    std::strcpy(record.tratype, c.code);
    std::strcpy(record.trans_name, "old name");
    std::remove("vekrdx.log");
    EXPECT_EQ(carvex::GetTransName(&record), c.result);
    EXPECT_EQ(std::string(record.trans_name), c.name);
    EXPECT_EQ(record.trans_name[60], '\0');
    if (c.result != 0) {
      EXPECT_EQ(LogTexts(), std::vector<std::string>{"ERROR|No Found TRANSTYPE"});
    }
  }

  std::remove("transtype.ini");
  records::TransRecord record{};
  std::strcpy(record.tratype, "001");
  EXPECT_EQ(carvex::GetTransName(&record), -1);
}

// Texts are cut to 40 bytes at a character boundary; an unknown or empty code, or a missing
// rsp.ini, gives the fixed default text.
TEST_F(ConfigTest, ResponseTexts) {
  const std::string long_text = "a" + std::string("交易成功交易成功交易成功交易成功交易成功交易成功");  // 49 bytes
  WriteFile("rsp.ini", "[RETCODE]\n00=交易成功\n51=余额不足\nA0=" + long_text + "\n");
  struct {
    const char* code;
    std::string text;
  } cases[] = {
      {"00", "交易成功"}, {"51", "余额不足"}, {"A0", long_text.substr(0, 39)},  // 40 bytes would split a character
      {"99", "其它错误"}, {"", "其它错误"},
  };
  for (const auto& c : cases) {
    char text[41];
    // The 'x' filler shows that the call writes the terminating NUL.
    std::memset(text, 'x', sizeof text);
    carvex::GetRspText(c.code, text);
    EXPECT_EQ(std::string(text), c.text) << c.code;
  }
  // The GBK bytes themselves.
  char text[41];
  carvex::GetRspText("99", text);
  EXPECT_EQ(testutil::Hex(text), "c6 e4 cb fc b4 ed ce f3");

  std::remove("rsp.ini");
  carvex::GetRspText("00", text);
  EXPECT_STREQ(text, "其它错误");
}

// The name always fills 8 bytes, cut at a character boundary and padded with spaces, followed by a
// NUL. An unknown code falls back to the stored code up to its first NUL, padded the same way, so
// a stored value of all NULs gives eight spaces.
TEST_F(ConfigTest, BankNames) {
  WriteFile("cardbank.ini", "[CARDBANK]\n0102=工商银行\n0103=农行\n0104=中国建设银行\n0105=a中国建设\n");
  struct {
    const char* code;
    std::string stored;
    std::string name;
  } cases[] = {
      {"0102", "01020000", "工商银行"},
      {"0103", "01030000", "农行    "},
      {"0104", "01040000", "中国建设"},
      {"0105", "01050000", "a中国建 "},  // cut before a split character, then padded
      {"0308", "03080000", "03080000"},
      {"0308", std::string("0308\0\0\0\0", 8), "0308    "},
      {"    ", std::string(8, '\0'), "        "},
  };
  for (const auto& c : cases) {
    char name[9];
    std::memset(name, 'x', sizeof name);
    carvex::GetBankName(c.code, c.stored, name);
    EXPECT_EQ(std::string(name, 9), c.name + '\0') << c.code;
  }

  std::remove("cardbank.ini");
  char name[9];
  carvex::GetBankName("0102", "0102", name);
  EXPECT_STREQ(name, "0102    ");
}

}  // namespace

// A refusal with a sign-on code marks pos.ini; a write that does not get
// through (here: no pos.ini to update) is logged with the key it lost.
TEST_F(ConfigTest, SignOnMarkWritesAreCheckedAndLogged) {
  // The fresh folder has no pos.ini, so both writes fail, and each is logged with its key and iRet
  // -1.
  carvex::NoteSignOnNeeded("A0");
  EXPECT_TRUE(Contains(LogTexts(), "ERROR|写配置文件[pos.ini]的[LoginDate]失败,iRet=[-1]"));
  EXPECT_TRUE(Contains(LogTexts(), "ERROR|写配置文件[pos.ini]的[gbIssignon]失败,iRet=[-1]"));

  std::remove("vekrdx.log");
  WriteFile("pos.ini", "[TERMINF]\r\nLoginDate=20260101\r\ngbIssignon=1\r\n");
  carvex::NoteSignOnNeeded("A0");
  // LoginDate gets the code four times over and gbIssignon becomes 2, with the CRLF line ends
  // kept.
  EXPECT_EQ(ReadFile("pos.ini"), "[TERMINF]\r\nLoginDate=A0A0A0A0\r\ngbIssignon=2\r\n");
  EXPECT_EQ(ReadFile("vekrdx.log").find("ERROR"), std::string::npos);
}
