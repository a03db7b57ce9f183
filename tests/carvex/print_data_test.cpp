/*
 * Tests of the print-data functions. A hubx.ini written into a scratch folder feeds LoadErpTags.
 * The tag table it fills then decides how PackCode021, PackCode069 and ApplyPrintItem place the
 * host's items into fixed-width fields of the context. Every function reads and writes the one
 * global `call`, so SetUp and TearDown reset it instead of each test making fresh objects. The
 * checks cover amount and digit formatting, item parsing in both instruction formats, and what
 * reaches the text log vekrdx.log.
 */
#include "carvex/print_data.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "common/log.h"
#include "platform/files.h"
#include "nac_message.h"
#include "testutil.h"

namespace {

// The call state the functions under test read and write.
carvex::CallState call;

using nactest::Bytes;
using nactest::Cat;
using nactest::Entry21;
using nactest::Entry69;
using nactest::Text;
using testutil::Field;
// Copies the whole fixed array of a context field, NULs included, so a check also sees any tail a
// field keeps. It depends on sizeof, so it works for arrays only.
#define FIXED(m) std::string(call.context.m, sizeof call.context.m)

class PrintDataTest : public ::testing::Test {
 protected:
  // Levels 6 let the debug lines of items reach vekrdx.log, which several tests search. The
  // directory change comes before hubx.ini is written, so the relative path lands in the scratch
  // folder. MCHT_NAME is cleared by hand because ClearTransContext is given only the context.
  void SetUp() override {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(6, 6);
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
    testutil::WriteFile("hubx.ini", nactest::HubxIni());
    carvex::ClearTransContext(call.context);
    std::memset(call.config.MCHT_NAME, 0, sizeof call.config.MCHT_NAME);
  }
  // `call` is shared by every test in the file, so it is cleared again on the way out.
  void TearDown() override { carvex::ClearTransContext(call.context); }

  // dir_ is declared before cwd_, so cwd_ is destroyed first and the old directory is back before
  // the folder is removed.
  testutil::ScopedTempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
};

// The integer part becomes ten zero-padded digits and the fraction becomes two. For example,
// "12.34" gives 0000000012 and 34, and "12.3" gives 0000000012 and 30.
TEST(AmountText12Test, IntegerAndFractionParts) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"12.34", "000000001234"},
      {"12", "000000001200"},
      {"100", "000000010000"},
      {"12.345", "000000001234"},  // "%010d%02d" of 12 and 345, cut to 12
      {"", "000000000000"},
      {"99999999999", "214748364700"},  // held at the top of int
      {" 7.05yuan", "000000000705"},
      // One digit after the point is tenths.
      {"12.3", "000000001230"},
      {"0.5", "000000000050"},
      {"12.3yuan", "000000001230"},
      {"12.0", "000000001200"},
      {"12.30", "000000001230"},
      {"12.03", "000000001203"},
      // Junk: no digits after the point, or none at all.
      {"12.", "000000001200"},
      {"12.x3", "000000001200"},
      {"abc", "000000000000"},
      {".7", "000000000070"},
  };
  // The streamed input names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(carvex::AmountText12(c.in), c.out) << c.in;
}

// DigitsOnly keeps only digits and stops at 20 of them. CardDigits also keeps '*' and the same cap
// applies: "621234*" plus 13 nines is 20 characters.
TEST(AmountText12Test, DigitFilters) {
  EXPECT_EQ(carvex::DigitsOnly("2023-05-06 12:34:56"), "20230506123456");
  EXPECT_EQ(carvex::DigitsOnly(std::string(30, '7')), std::string(20, '7'));
  EXPECT_EQ(carvex::CardDigits("1234********5678"), "1234********5678");
  EXPECT_EQ(carvex::CardDigits("62 12-34*x" + std::string(30, '9')), "621234*" + std::string(13, '9'));
}

// With a complete hubx.ini the load returns 0, and tag values can be read back by index.
TEST_F(PrintDataTest, LoadErpTagsStopsAtTheFirstMissingKey) {
  EXPECT_EQ(carvex::LoadErpTags(call.erp_tags), 0);
  EXPECT_STREQ(call.erp_tags.tags[28], "29");  // "APP LABEL", a key with a blank
  EXPECT_STREQ(call.erp_tags.tags[37], "M1");

  testutil::WriteFile("hubx.ini", nactest::HubxIni("BatchNo"));
  // The log is removed first, so the search below finds only lines from this load.
  std::remove("vekrdx.log");
  // With BatchNo missing (the log line checked below names it), the load returns -6. Tags up to
  // index 4 are still set and every later index stays empty.
  EXPECT_EQ(carvex::LoadErpTags(call.erp_tags), -6);
  EXPECT_STREQ(call.erp_tags.tags[4], "05");
  for (int k = 5; k < carvex::kErpTagCount; ++k) EXPECT_STREQ(call.erp_tags.tags[k], "") << k;
  EXPECT_NE(testutil::ReadFile("vekrdx.log").find("No Found BatchNo TAG"), std::string::npos);
  // Tags after the gap match nothing: a DateTime item is ignored.
  carvex::ApplyPrintItem(call.context, call.config, call.erp_tags, "072023-05-06 12:34:56", "[getERPTAGinfo]");
  // A 07 item would otherwise fill the date fields; with its tag unloaded, resF013 keeps four
  // NULs.
  EXPECT_EQ(FIXED(resF013), std::string(4, '\0'));

  // With no hubx.ini at all the result is -1.
  platform::RemoveFile("hubx.ini");
  EXPECT_EQ(carvex::LoadErpTags(call.erp_tags), -1);
}

// The items of instruction 0x21 as the host sends them.
TEST_F(PrintDataTest, Instruction21Items) {
  // Without the tags, no item below would match anything.
  ASSERT_EQ(carvex::LoadErpTags(call.erp_tags), 0);
  // The "junk" text between entries and the 99 item, which has no tag, check that unknown content
  // is passed over. The padded values check trimming.
  const Bytes entries =
      Cat({Entry21("01898000000000001"), Text("junk"), Entry21("0212345678"), Entry21("031234********5678/S"),
           Entry21("04100"), Entry21("05000042"), Entry21("06000007"), Entry21("072023-05-06 12:34:56"),
           Entry21("08123456789012"), Entry21("09AB1234"), Entry21("10  消费  "), Entry21("11 01020000 "),
           Entry21("12 0301"), Entry21("1312.3"), Entry21("21 000000000100 "), Entry21("250506"), Entry21("M1ABC"),
           Entry21("99ignored")});
  const Bytes block = nactest::Block21(entries);
  EXPECT_EQ(carvex::PackCode021(call.context, call.config, call.erp_tags, block.data(), block.size()), 0);
  const carvex::TransContext& c = call.context;
  EXPECT_EQ(FIXED(resF042), "898000000000001");
  EXPECT_EQ(FIXED(resF041), "12345678");
  // The "/S" suffix is dropped, and lenF002 counts only the 16 characters kept.
  EXPECT_EQ(Field(c.resF002, 20), "1234********5678");
  EXPECT_EQ(c.lenF002, 16);
  // "100" goes through the amount formatting: 100 yuan as 000000010000.
  EXPECT_EQ(FIXED(resF004), "000000010000");
  EXPECT_EQ(FIXED(resF011), "000042");
  // The six trace digits sit right-aligned in eight characters, behind two spaces.
  EXPECT_EQ(std::string(c.batchPrefix, 8), "  000007");
  // The date-time item is split: MMDD of the date goes to resF013 and hhmmss goes to resF012.
  EXPECT_EQ(FIXED(resF013), "0506");
  EXPECT_EQ(FIXED(resF012), "123456");
  EXPECT_EQ(FIXED(resF037), "123456789012");
  EXPECT_EQ(FIXED(resF038), "AB1234");
  EXPECT_EQ(Field(c.transName, 61), "消费");
  EXPECT_EQ(FIXED(issuerCode), "01020000");
  // After trimming, "0301" fills four of the eight bytes; the rest keep the NULs from clearing.
  EXPECT_EQ(FIXED(acquirerCode), std::string("0301") + std::string(4, '\0'));
  // One digit after the point is tenths: 12.3 is 12.30.
  EXPECT_EQ(FIXED(originalAmount), "000000001230");
  EXPECT_EQ(FIXED(pointAmount), "000000000100");
  // The point amount is logged in full, and the search looks for that exact line.
  EXPECT_NE(testutil::ReadFile("vekrdx.log").find("积分抵扣金额=[000000000100]"), std::string::npos);
  // Item 25 carries 0506 straight into resF015.
  EXPECT_EQ(FIXED(resF015), "0506");
  // Item M1 writes the merchant name into the config rather than the context.
  EXPECT_STREQ(call.config.MCHT_NAME, "ABC");
  // The full card number the host may send never reaches the text log.
  carvex::ApplyPrintItem(call.context, call.config, call.erp_tags, "036212345678901234/S", "[getERPTAGinfo]");
  EXPECT_EQ(Field(c.resF002, 20), "6212345678901234");
  EXPECT_EQ(testutil::ReadFile("vekrdx.log").find("6212345678901234"), std::string::npos);
}

// The debug lines of print items never show a whole card number: not for
// 18 or 19 digits, and not where an item of 0x69 runs on over the next one.
TEST_F(PrintDataTest, ItemLogLinesMaskCardNumbers) {
  // Each case starts with a fresh log and context, so the search sees only the lines of its own
  // item.
  ASSERT_EQ(carvex::LoadErpTags(call.erp_tags), 0);
  const struct {
    const char* name;
    bool is69;
    Bytes entries;
    const char* card;
  } cases[] = {
      {"21, 19 digits", false, Entry21("036222021234567890123/S"), "6222021234567890123"},
      {"21, 18 digits", false, Entry21("03622202123456789012/S"), "622202123456789012"},
      {"69, 19 digits", true, Entry69("036222021234567890123/S"), "6222021234567890123"},
      {"69, run on from the item before", true, Cat({Text("%FFxyz05000069%FFxyz036222021234567890/S"), Bytes{0}}),
       "6222021234567890"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("vekrdx.log");
    carvex::ClearTransContext(call.context);
    if (c.is69) {
      const Bytes block = nactest::Sized(c.entries);
      EXPECT_EQ(carvex::PackCode069(call.context, call.config, call.erp_tags, block.data(), block.size()), 0);
    } else {
      const Bytes block = nactest::Block21(c.entries);
      EXPECT_EQ(carvex::PackCode021(call.context, call.config, call.erp_tags, block.data(), block.size()), 0);
    }
    const std::string log = testutil::ReadFile("vekrdx.log");
    // A TAG line must be present, so a missing card number cannot come from an empty log.
    EXPECT_NE(log.find("TAG=["), std::string::npos);
    EXPECT_EQ(log.find(c.card), std::string::npos) << log;
  }
}

// A later, shorter value for the same tag overwrites the whole field. "99" is followed by ten
// NULs, and nothing of the first reference is left.
TEST_F(PrintDataTest, ShorterValueLeavesNoTail) {
  ASSERT_EQ(carvex::LoadErpTags(call.erp_tags), 0);
  carvex::ApplyPrintItem(call.context, call.config, call.erp_tags, "08123456789012", "[PackCode069]");
  carvex::ApplyPrintItem(call.context, call.config, call.erp_tags, "0899", "[PackCode069]");
  EXPECT_EQ(FIXED(resF037), std::string("99") + std::string(10, '\0'));
}

// PackCode069 looks for entries anywhere inside free text. resF038 takes its six bytes from the 09
// item, while the "%FF" inside that value still starts an 08 entry, which sets resF037.
TEST_F(PrintDataTest, Instruction69FindsEntriesAnywhere) {
  ASSERT_EQ(carvex::LoadErpTags(call.erp_tags), 0);
  // Text around the entries; a "%FF" inside a value starts a new entry.
  const Bytes text = Cat({Text("header"), Entry69("05000069"), Text("more text"), Entry69("09AU%FFxyz0811")});
  const Bytes block = nactest::Sized(text);
  EXPECT_EQ(carvex::PackCode069(call.context, call.config, call.erp_tags, block.data(), block.size()), 0);
  EXPECT_EQ(FIXED(resF011), "000069");
  EXPECT_EQ(FIXED(resF038), std::string("AU%FFx", 6));
  EXPECT_EQ(Field(call.context.resF037, 12), "11");
  // Never past the bytes it is given, whatever L says.
  Bytes cut = block;
  // The first byte is made large while only 20 bytes are passed. The 05 item is cut at byte 20, so
  // resF011 ends up with four digits and two NULs.
  cut[0] = 0x7F;
  carvex::ClearTransContext(call.context);
  EXPECT_EQ(carvex::PackCode069(call.context, call.config, call.erp_tags, cut.data(), 20), 0);
  EXPECT_EQ(FIXED(resF011), std::string("0000\0\0", 6));  // the item cut at byte 20
  // A block of two zero bytes yields -1.
  EXPECT_EQ(carvex::PackCode069(call.context, call.config, call.erp_tags, Bytes{0, 0}.data(), 2), -1);
}

}  // namespace
