/*
 * Tests of ExpandSlipLine and BuildTemplateSlip. ExpandSlipLine replaces %N placeholders in one
 * GBK template line with values from the global call state. BuildTemplateSlip reads
 * receiptfmt/receipt_emv.fmt and writes the expanded lines into the slip file. Each test runs in a
 * scratch folder on a fake clock with a cleared context; fields are filled by memcpy, so bytes
 * that are not written stay zero. A line that prints gives 0. A needed field that is empty gives
 * -5 and an empty line. Other refused values or card types give -1. Lines are cut to 1023 bytes
 * without splitting a double-byte character.
 */
#include "carvex/template_slip.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "common/fake_clock.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

// The call state the functions under test read and write.
carvex::CallState call;

using carvex::ExpandSlipLine;
using carvex::kSlipLineMax;

// Puts `text` at the start of a context field (the rest stays as it is).
template <size_t N>
void Put(char (&field)[N], std::string_view text) {
  // On failure ASSERT_LE leaves Put only, not the test. No terminator is written, so a field keeps
  // its old bytes past `text`.
  ASSERT_LE(text.size(), N);
  std::memcpy(field, text.data(), text.size());
}

// Industry area text at position `at`, the area being built up from a
// card type code and filler.
void PutAt(char* area, size_t at, std::string_view text) { std::memcpy(area + at, text.data(), text.size()); }

// The return code of one expansion and the text it wrote.
struct Expanded {
  int result;
  std::string line;
};

Expanded Expand(const std::string& line) {
  // Filled with 'Z', one byte longer than kSlipLineMax. strnlen stops at the NUL ExpandSlipLine
  // writes, and a missing terminator would show as trailing Z's in the result.
  char out[kSlipLineMax + 1];
  std::memset(out, 'Z', sizeof out);
  int r = ExpandSlipLine(call.context, call.config, line.c_str(), out);
  return {r, std::string(out, strnlen(out, sizeof out))};
}

class TemplateSlipTest : public ::testing::Test {
 protected:
  // slip_path is relative, so the slip file lands in the scratch folder through cwd_.
  void SetUp() override {
    carvex::ClearTransContext(call.context);
    std::memset(call.config.MCHT_NAME, 0, sizeof call.config.MCHT_NAME);
    std::snprintf(call.slip_path, sizeof call.slip_path, "%s", "receipt.txt");
  }
  void TearDown() override { carvex::ClearTransContext(call.context); }

  // Fills every field that a plain placeholder reads with a distinct value.
  static void FillContext() {
    // No NUL is copied; the remaining bytes of MCHT_NAME are zero from SetUp.
    std::memcpy(call.config.MCHT_NAME, "测试商户", std::strlen("测试商户"));
    TransContextFill();
  }
  static void TransContextFill() {
    auto& c = call.context;
    Put(c.resF042, "898440154990001");
    Put(c.resF041, "12345678");
    Put(c.resF013, "0821");
    Put(c.resF012, "101348");
    Put(c.issuerCode, "01020000");
    c.lenF002 = 16;
    // With lenF002 16, %6 prints exactly these 16 bytes.
    Put(c.resF002, "622202******7890");
    Put(c.resF014, "2812");
    Put(c.transName, "消费");
    Put(c.batchNo, "000123");
    Put(c.resF011, "004567");
    Put(c.resF037, "123456789012");
    Put(c.resF038, "AB1234");
    // Two space-padded parts sit after three leading spaces. %23 prints the next twelve
    // characters, "POS01" plus seven spaces, and %13 prints the fifteen after those.
    Put(c.resF999, "   POS01       OPER99         ");
    // %14 prints this as yuan with two decimals, 12.34, without leading zeros.
    Put(c.resF004, "000000001234");
    // %18 prints only the first six characters, "EXTRA1".
    Put(c.slipExtra, "EXTRA1MORE");
    Put(c.oldReference, "210987654321");
    Put(c.cardOrg, "CUP");
    Put(c.resF015, "0822");
    Put(c.acquirerCode, "01030000");
    Put(c.industry1, "05INDUSTRY");
  }

  testutil::ScopedTempDir dir_;
  // cwd_ is built after dir_, whose path it enters, so the folder exists first.
  testutil::ScopedCwd cwd_{dir_.path()};
  // %4 takes its year from this clock, month and day from resF013, and the time from resF012.
  testutil::ScopedFakeClock clock_{platform::LocalTime{2026, 3, 1, 9, 0, 0, 0}};
};

// The narrow literals of this file are GBK, two bytes per character. The length limits checked
// later count on that, and the full-width percent sign is not a placeholder.
TEST_F(TemplateSlipTest, LiteralsAreGbk) {
  EXPECT_EQ(testutil::Hex("％"), "a3 a5");
  EXPECT_EQ(testutil::Hex("盛大"), "ca a2 b4 f3");
}

// Placeholders that always print, over a context with every field set.
TEST_F(TemplateSlipTest, PlainPlaceholders) {
  FillContext();
  struct Case {
    const char* line;
    std::string want;
  };
  // A "%" followed by digits is read as a number until the first non-digit; each case holds one
  // field or a run of text around fields.
  const std::vector<Case> cases = {
      {"商户:%1", "商户:测试商户"},
      {"%2", "898440154990001"},
      {"%3", "12345678"},
      {"%4", "2026-08-21 10:13:48"},  // at the very end of the line
      {"%5|", "01020000|"},
      {"%6", "622202******7890"},
      {"%7X", "2812X"},
      {"%8", "消费"},
      {"%9/%10", "000123/004567"},
      {"%11 %12", "123456789012 AB1234"},
      {"[%13]", "[OPER99         ]"},
      {"金额:%14元", "金额:12.34元"},
      {"%18", "EXTRA1"},
      {"%19", "210987654321"},
      {"%21", "01020000"},  // no cardbank.ini entry
      {"%22", "CUP"},
      {"[%23]", "[POS01       ]"},
      {"%24 %25", "0822 01030000"},
      {"%61", "05INDUSTRY"},
      // Numbers without an entry, and "%" without digits, write nothing.
      {"a%0b%20c%26d%49e%62f%89g%92h%99i%106j%165k%178l%99999999999999999999m", "abcdefghijklm"},
      {"%X", "X"},
      {"end%", "end"},
      {"%%3", "12345678"},   // a second "%" starts the number afresh
      {"%1%3", "12345678"},  // so does a "%" right after digits
      {"%03", "12345678"},
      {"", ""},
  };
  // The streamed line names the case that failed.
  for (const Case& c : cases) {
    Expanded e = Expand(c.line);
    EXPECT_EQ(e.result, 0) << c.line;
    EXPECT_EQ(e.line, c.want) << c.line;
  }
}

TEST_F(TemplateSlipTest, BankNameFromCardbankIni) {
  // %21 looks up the first four characters of issuerCode under [CARDBANK] in cardbank.ini.
  Put(call.context.issuerCode, "01020000");
  testutil::WriteFile("cardbank.ini", "[CARDBANK]\n0102=中国工商银行\n");
  EXPECT_EQ(Expand("%21").line, "中国工商银行");
  // The field is zeroed first, so the old eight digits cannot remain behind the shorter code.
  std::memset(call.context.issuerCode, 0, sizeof call.context.issuerCode);
  Put(call.context.issuerCode, "0105");
  // With no entry, the issuer code is printed right-aligned in eight characters.
  EXPECT_EQ(Expand("[%21]").line, "[    0105]");
}

TEST_F(TemplateSlipTest, Remark) {
  // For each of %15, %16 and %17, a length with an empty remark text gives -1. Once the text is
  // set, each ';' becomes a space and a line break.
  for (const char* line : {"%15", "%16", "%17"}) {
    call.context.remarkLen = 3;
    EXPECT_EQ(Expand(line).result, -1);
    Put(call.context.remarkText, "A;B;C");
    call.context.remarkLen = 6;  // "A;B" of the five characters
    Expanded e = Expand(std::string(line) + "!");
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.line, "A \nB!");
  }
  // A length beyond the field stops at the field's end.
  std::memset(call.context.remarkText, 'r', sizeof call.context.remarkText);
  // The length is capped at the size of the field, 96 bytes, so all 96 'r' print and no more.
  call.context.remarkLen = 500;
  EXPECT_EQ(Expand("%15").line, std::string(96, 'r'));
}

TEST_F(TemplateSlipTest, CardNumberLengthIsBounded) {
  // lenF002 is clamped to the range 0 to 19 before that many bytes of resF002 print. For example,
  // -5 prints nothing and 400 prints all 19.
  Put(call.context.resF002, "6222021234567890123");
  for (int len : {-5, 0, 6, 19, 400}) {
    call.context.lenF002 = len;
    const size_t want = len < 0 ? 0 : (len > 19 ? 19 : static_cast<size_t>(len));
    EXPECT_EQ(Expand("%6").line, std::string("6222021234567890123").substr(0, want)) << len;
  }
}

// Placeholders that leave their line out when their field is empty, and
// what they print when it is not.
TEST_F(TemplateSlipTest, PlaceholdersThatNeedAValue) {
  // Each case expands the same line twice. With a cleared context the whole line, including "x "
  // and " y", is dropped with -5; after the fill, the value prints between them. The amount
  // placeholders divide by 100 and drop leading zeros, so 000000000007 prints as 0.07. A %58 value
  // of two characters prints as it is.
  auto& c = call.context;
  struct Case {
    const char* line;
    std::function<void()> fill;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"%50", [&] { Put(c.tc, "1122334455667788"); }, "ARQC:1122334455667788"},
      {"%51", [&] { Put(c.tvr, "0000008000"); }, "TVR:0000008000"},
      {"%52", [&] { Put(c.tsi, "E800"); }, "TSI:E800"},
      {"%53", [&] { Put(c.aid, "A000000333010101"); }, "AID:A000000333010101"},
      {"%54", [&] { Put(c.atc, "0012"); }, "ATC:0012"},
      {"%55", [&] { Put(c.appLabel, "PBOC DEBIT"); }, "APPLAB:PBOC DEBIT"},
      {"%56", [&] { Put(c.applName, "借记卡"); }, "借记卡"},
      {"%57", [&] { Put(c.item30, "ITEM30XY"); }, "ITEM30XY"},
      {"%58", [&] { Put(c.item31Amount, "12345"); }, "123.45"},
      {"%58", [&] { Put(c.item31Amount, "45"); }, "45"},  // too short to be an amount
      {"%59", [&] { Put(c.foreignFlag, "1"); }, "1"},
      {"%60", [&] { Put(c.item33Flag, "2"); }, "2"},
      {"%90", [&] { Put(c.unprNum, "1A2B3C4D"); }, "UNPR_NO:1A2B3C4D"},
      {"%91", [&] { Put(c.unprNum, "1A2B3C4D"); }, "UNPR_NO:1A2B3C4D"},
      {"%100", [&] { Put(c.unprNum, "1A2B3C4D"); }, "UNPR_NO:1A2B3C4D"},
      {"%101", [&] { Put(c.aip, "7C00"); }, "AIP:7C00"},
      {"%102", [&] { Put(c.termCapa, "E0E1C8"); }, "TERM_CAPA:E0E1C8"},
      {"%103", [&] { std::memset(c.iad, 'D', 64); }, "IAD:" + std::string(64, 'D')},
      {"%104", [&] { Put(c.csn, "001"); }, "CSN:001"},
      {"%105", [&] { Put(c.cvmr, "420300"); }, "CVMR:420300"},
      {"%166", [&] { Put(c.originalAmount, "000000010000"); }, "100.00"},
      {"%167", [&] { Put(c.bankDiscount, "000000000150"); }, "1.50"},
      {"%168", [&] { Put(c.merchantDiscount, "000000000007"); }, "0.07"},
      {"%169", [&] { std::memset(c.promoOperator, 'o', 30); }, std::string(30, 'o')},
      {"%170", [&] { Put(c.promoService, "银联优惠"); }, "银联优惠"},
      {"%171", [&] { Put(c.allianceTrace, "AT0001"); }, "AT0001"},
      {"%172", [&] { std::memset(c.promoContent, 'p', 60); }, std::string(60, 'p')},
      {"%173", [&] { Put(c.discountInfo, "满100减10"); }, "满100减10"},
      {"%174", [&] { Put(c.pointAmount, "000000000999"); }, "9.99"},
      {"%175", [&] { std::memset(c.pointTrace, '6', 6); }, "666666"},
      {"%176", [&] { std::memset(c.pointRef, '7', 12); }, "777777777777"},
      {"%177", [&] { std::memset(c.schemeDiscount, 's', 63); }, std::string(60, 's')},
  };
  // Clearing first keeps the previous case's fill from making the empty pass print.
  for (const Case& k : cases) {
    carvex::ClearTransContext(call.context);
    Expanded empty = Expand(std::string("x ") + k.line + " y");
    EXPECT_EQ(empty.result, -5) << k.line;
    EXPECT_EQ(empty.line, "") << k.line;
    k.fill();
    Expanded e = Expand(std::string("x ") + k.line + " y");
    EXPECT_EQ(e.result, 0) << k.line;
    EXPECT_EQ(e.line, "x " + k.want + " y") << k.line;
  }
}

// Placeholders that print their field even when it is empty.
TEST_F(TemplateSlipTest, EmptyContextKeepsTheLine) {
  struct Case {
    const char* line;
    std::string want;
  };
  // Here the fields print as they are, so an empty context gives empty fields, separators with the
  // clock's year, "0." for the amount and eight spaces for the bank.
  const std::vector<Case> cases = {
      {"|%1|%2|%3|%5|%6|%7|%8|%9|%10|%11|%12|%13|%18|%19|%22|%23|%24|%25|%61|", "||||||||||||||||||||"},
      {"%4", "2026-  -     :  :  "},
      {"%14", "0."},
      {"[%21]", "[        ]"},
      // Card-type placeholders that write nothing for another card type;
      // 70 shows zero.
      {"|%64|%65|%69|", "||||"},
      {"%70", "   0.00％"},
  };
  for (const Case& c : cases) {
    Expanded e = Expand(c.line);
    EXPECT_EQ(e.result, 0) << c.line;
    EXPECT_EQ(e.line, c.want) << c.line;
  }
}

// Card-type data: the card type code is the first two characters of
// industry area 1.
TEST_F(TemplateSlipTest, CardTypeData) {
  // The type code decides which of %63..%88 apply, and a code without the placeholder gives -1 and
  // no line.
  auto& c = call.context;
  // Every character of both areas tells its area and place: A1 holds the
  // 120 characters of `a1` after the card type, A2 the 119 of `a2`.
  std::string a1_body;
  std::string a2_body;
  for (int i = 0; i < 120; ++i) a1_body += static_cast<char>('A' + i % 26);
  for (int i = 0; i < 119; ++i) a2_body += static_cast<char>('a' + i % 26);
  // The letters are written first and the type code then overwrites bytes 0 and 1. Area 1 holds
  // letters in bytes 2..119 and area 2 in bytes 0..118, so each expected range names exact bytes.
  auto set_areas = [&](std::string_view type) {
    carvex::ClearTransContext(call.context);
    PutAt(c.industry1, 0, a1_body.substr(0, 120));
    PutAt(c.industry1, 0, type);
    PutAt(c.industry2, 0, a2_body);
  };
  // Both read the context after the fill, so an expected range includes whatever the fill wrote
  // there.
  auto a1 = [&](size_t i, size_t j) { return std::string(c.industry1 + i, j - i + 1); };
  auto a2 = [&](size_t i, size_t j) { return std::string(c.industry2 + i, j - i + 1); };

  struct Case {
    const char* type;
    int n;
    std::function<void()> fill;  // more data on top of the areas
    int result;
    std::function<std::string()> want;
  };
  auto none = [] {};
  // In type 04, %63 trims the number and masks the middle six of 16 digits, so 6222021234567890
  // gives 622202******7890. %68 joins 13 bytes at the end of area 1 to the first 7 of area 2. %70
  // multiplies a rate by 100, so 0.95 gives 95.00, in seven places before the percent sign, and a
  // negative rate gives -1. %71 reads cents, so 12345 gives 123.45, and zero or negative gives -1.
  const std::vector<Case> cases = {
      {"04", 63, [&] { PutAt(c.industry1, 2, "  6222021234567890   "); }, 0, [] { return "622202******7890"; }},
      {"04", 63, [&] { PutAt(c.industry1, 2, "123456789          "); }, 0, [] { return "123456789"; }},
      {"05", 63, none, -1, nullptr},
      {"05", 64, none, 0, [&] { return a1(2, 16); }},
      {"06", 64, none, 0, [&] { return a1(2, 16); }},
      {"08", 64, none, 0, [&] { return a1(2, 16); }},
      {"07", 64, none, 0, [&] { return a1(4, 18); }},
      {"09", 64, none, 0, [] { return ""; }},
      {"05", 65, [&] { PutAt(c.industry1, 17, "  name  "); }, 0, [&] { return "name  " + a1(25, 66); }},
      {"07", 65, [&] { std::memset(c.industry1 + 19, ' ', 50); }, 0, [] { return ""; }},
      {"05", 66, none, 0, [&] { return a1(67, 86); }},
      {"06", 66, none, -1, nullptr},
      {"05", 67, none, 0, [&] { return a1(87, 106); }},
      {"05", 68, none, 0, [&] { return a1(107, 119) + a2(0, 6); }},
      {"05", 72, none, -1, nullptr},
      {"05", 69, none, 0, [&] { return a2(7, 18); }},
      {"06", 69, none, 0, [&] { return a2(67, 78); }},
      {"04", 69, none, 0, [] { return ""; }},
      {"06", 70, [&] { PutAt(c.industry1, 67, "0.95                "); }, 0, [] { return "  95.00％"; }},
      {"07", 70, [&] { PutAt(c.industry2, 69, "12.5                "); }, 0, [] { return "1250.00％"; }},
      {"06", 70, [&] { PutAt(c.industry1, 67, "-0.01               "); }, -1, nullptr},
      {"06", 71, [&] { PutAt(c.industry1, 87, "00000000000000012345"); }, 0, [] { return "123.45"; }},
      {"07", 71, [&] { PutAt(c.industry2, 49, "7                   "); }, 0, [] { return "0.07"; }},
      {"06", 71, [&] { PutAt(c.industry1, 87, "0                   "); }, -1, nullptr},
      {"06", 71, [&] { PutAt(c.industry1, 87, "-300                "); }, -1, nullptr},
      {"05", 71, none, -1, nullptr},
      {"06", 72, none, 0, [&] { return a1(107, 119) + a2(0, 6); }},
      {"06", 73, [&] { PutAt(c.industry2, 7, " shop "); }, 0, [&] { return "shop " + a2(13, 51); }},
      {"06", 74, none, 0, [&] { return a2(52, 66); }},
      {"06", 75, [&] { std::memset(c.industry2 + 100, ' ', 9); }, 0, [&] { return a2(79, 99); }},
      {"05", 73, none, -1, nullptr},
      {"07", 76, [&] { PutAt(c.industry1, 2, "C4"); }, 0, [] { return "盛大"; }},
      {"07", 76, [&] { PutAt(c.industry1, 2, "C5"); }, 0, [] { return "久游"; }},
      {"07", 76, [&] { PutAt(c.industry1, 2, "C6"); }, 0, [] { return "网龙"; }},
      {"07", 76, [&] { PutAt(c.industry1, 2, "C7"); }, 0, [] { return ""; }},
      {"06", 76, none, -1, nullptr},
      {"07", 77, [&] { PutAt(c.industry1, 69, " "); }, 0, [&] { return a1(70, 119) + a2(0, 48); }},
      {"08", 78, none, 0, [&] { return a1(67, 86); }},
      {"08", 79, none, 0, [&] { return a1(87, 92); }},
      {"08", 80, none, 0, [&] { return a1(93, 112); }},
      {"05", 80, none, -1, nullptr},
      {"09", 81, none, 0, [&] { return a1(2, 21); }},
      {"09", 82, none, 0, [&] { return a1(22, 41); }},
      {"08", 82, none, -1, nullptr},
      {"11", 83, none, 0, [&] { return a1(67, 86); }},
      {"12", 83, none, 0, [&] { return a1(67, 86); }},
      {"11", 84, [&] { PutAt(c.industry1, 87, "000000012345"); }, 0, [] { return "123.45"; }},
      {"12", 85, [&] { PutAt(c.industry1, 99, "0000000567"); }, 0, [] { return "5.67"; }},
      {"11", 86, none, 0, [&] { return a1(111, 119) + a2(0, 2); }},
      {"10", 86, none, -1, nullptr},
      {"12", 87, [&] { PutAt(c.industry2, 3, "000000100000"); }, 0, [] { return "1000.00"; }},
      {"11", 87, none, -1, nullptr},
      {"12", 88, none, 0, [&] { return a2(15, 19); }},
      {"11", 88, none, -1, nullptr},
  };
  for (const Case& k : cases) {
    set_areas(k.type);
    k.fill();
    // `want` is built after the fill because its lambdas read the context.
    const std::string want = k.want ? k.want() : "";
    const std::string line = "<%" + std::to_string(k.n) + ">";
    Expanded e = Expand(line);
    EXPECT_EQ(e.result, k.result) << k.type << " " << line;
    // When the result is not 0 the line is left out, so the expected text is empty.
    EXPECT_EQ(e.line, k.result == 0 ? "<" + want + ">" : "") << k.type << " " << line;
  }
}

// Areas shorter than the places a placeholder reads give what is there.
TEST_F(TemplateSlipTest, ShortIndustryAreas) {
  // Reads stop at the first zero byte. %64 gets the three bytes after the type code, and %66
  // starts at byte 67, beyond them, so it prints nothing.
  Put(call.context.industry1, "05ABC");
  EXPECT_EQ(Expand("<%64|%66|%68>").line, "<ABC||>");
  Put(call.context.industry2, "xyz");
  EXPECT_EQ(Expand("<%68>").line, "<xyz>");
}

TEST_F(TemplateSlipTest, LongLinesAreCutAtACharacterBoundary) {
  // 1022 ASCII bytes and a double-byte character: the character does not fit.
  Expanded e = Expand(std::string(1022, 'a') + "交易");
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.line, std::string(1022, 'a'));
  // 1021 plus 2 is 1023, so exactly one character fits.
  e = Expand(std::string(1021, 'a') + "交易");
  EXPECT_EQ(e.line, std::string(1021, 'a') + "交");
  // Values count the same, and a placeholder after the cut still removes
  // the line.
  std::memset(call.context.promoContent, 'p', 60);
  std::string many;
  std::string want;
  // 40 copies of 61 bytes make 2440, cut to the first 1023. A %50 whose tc is empty still gives -5
  // even though it lies past the cut.
  for (int i = 0; i < 40; ++i) {
    many += "%172|";
    want += std::string(60, 'p') + "|";
  }
  e = Expand(many);
  EXPECT_EQ(e.line, want.substr(0, 1023));
  EXPECT_EQ(Expand(many + "%50").result, -5);
}

class TemplateSlipFileTest : public TemplateSlipTest {
 protected:
  // The error_code overload lets a second call in the same test find the folder already there
  // without throwing.
  void WriteTemplate(std::string_view text) {
    std::error_code ec;
    std::filesystem::create_directory(dir_.File("receiptfmt"), ec);
    testutil::WriteFile(platform::JoinPath(dir_.File("receiptfmt"), "receipt_emv.fmt"), text);
  }
};

// Trailing CR and LF are stripped from each template line and each written line gets CRLF,
// including the last line without one. The '\n' that %15 puts inside a line stays as it is. A line
// that gives -5 is left out, and the slip file is replaced rather than appended to.
TEST_F(TemplateSlipFileTest, WritesExpandedLinesWithCrLf) {
  Put(call.context.resF004, "000000001234");
  Put(call.context.resF014, "2812");
  Put(call.context.remarkText, "A;B");
  call.context.remarkLen = 6;
  testutil::WriteFile("receipt.txt", "an older slip that is much longer than the new one");
  WriteTemplate(
      "金额:%14元\n"
      "%50\r\n"          // empty tc: left out
      "有效期:%7\r\r\n"  // every trailing CR and LF goes
      "备注:%15\n"
      "\n"
      "last line without end");
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), 0);
  EXPECT_EQ(testutil::ReadFile("receipt.txt"),
            "金额:12.34元\r\n"
            "有效期:2812\r\n"
            "备注:A \nB\r\n"
            "\r\n"
            "last line without end\r\n");
}

// A line that starts with "##" ends the template; nothing after it is written.
TEST_F(TemplateSlipFileTest, DoubleHashEndsTheTemplate) {
  WriteTemplate("one\ntwo\n##\nthree\n");
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), 0);
  EXPECT_EQ(testutil::ReadFile("receipt.txt"), "one\r\ntwo\r\n");
  // Only at the start of a line.
  WriteTemplate(" ##\n#x\n##rest");
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), 0);
  EXPECT_EQ(testutil::ReadFile("receipt.txt"), " ##\r\n#x\r\n");
}

// 1021 ASCII bytes and 600 double-byte characters are cut to 1023 bytes. The "##x" line after them
// still ends the template, so the rest of the long line is not read as lines of its own.
TEST_F(TemplateSlipFileTest, LongTemplateLinesStayOneLine) {
  // A template line far beyond the limit is one slip line, cut at a
  // character boundary; the next template line follows as its own line.
  std::string long_line(1021, 'a');
  for (int i = 0; i < 600; ++i) long_line += "交";
  WriteTemplate(long_line + "\r\n##x\n");
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), 0);
  EXPECT_EQ(testutil::ReadFile("receipt.txt"), std::string(1021, 'a') + "交\r\n");
}

// With no template the result is -2, and the slip file holds an error text naming the relative
// path ./receiptfmt/receipt_emv.fmt, joined with the platform's separator.
TEST_F(TemplateSlipFileTest, MissingTemplate) {
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), -2);
  const std::string path = carvex::SlipTemplatePath();
  EXPECT_EQ(testutil::ReadFile("receipt.txt"), "打开文件[" + path + "]失败");
  EXPECT_EQ(path, platform::JoinPath(".", platform::JoinPath("receiptfmt", "receipt_emv.fmt")));
}

// A slip path inside a folder that does not exist gives -1.
TEST_F(TemplateSlipFileTest, SlipFileCannotBeCreated) {
  WriteTemplate("one\n");
  std::snprintf(call.slip_path, sizeof call.slip_path, "%s", "no-such-folder/receipt.txt");
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), -1);
}

}  // namespace
