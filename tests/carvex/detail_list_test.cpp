#include "carvex/detail_list.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/journal.h"
#include "common/fake_clock.h"
#include "engine_log.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

// The call state the functions under test read and write.
carvex::CallState call;

using carvex::kJournalRecordSize;

constexpr const char* kSlip = "receipt.txt";

const char kHeader[] =
    "          交易流水表\r\n"
    "------------------------\r\n"
    "商户名称:示例超市     \r\n";
const char kEnglishLine[] = "         DEMO MART        \r\n";
const char kDateAndColumns[] =
    "日期时间:2026-03-07 09:05:02\r\n"
    "------------------------\r\n"
    "终端号      交易类型        \r\n"
    "卡号\r\n"
    "凭证号      操作员\r\n"
    "金额\r\n"
    "------------------------\r\n";
const char kFooter[] =
    "------------------------\r\n"
    "    ***打印完毕***\r\n"
    "\x12";

// A scratch current directory with the engine configured to keep the list
// in the slip file (printMode 2 prints nothing) and a clock that stands at
// 2026-03-07 09:05:02.
class DetailListTest : public ::testing::Test {
 protected:
  DetailListTest() : cwd_(dir_.path()), clock_(platform::LocalTime{2026, 3, 7, 9, 5, 2, 123}) {
    std::memset(&call.config, 0, sizeof call.config);
    std::strcpy(call.config.MCHT_NAME, "示例超市");
    call.config.printMode = 2;
    call.config.rdxPrintMode = 3;
    std::strcpy(call.slip_path, kSlip);
  }

  static std::string Slip() { return testutil::ReadFile(kSlip); }

  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
  testutil::ScopedFakeClock clock_;
};

std::string RecordOfContext() {
  uint8_t record[kJournalRecordSize];
  carvex::BuildTradeLogRecord(call.context, record);
  return std::string(reinterpret_cast<const char*>(record), sizeof record);
}

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::memcpy(field, text, std::strlen(text) < N ? std::strlen(text) : N);
}

TEST_F(DetailListTest, ThreeJournalRecordsByteForByte) {
  std::strcpy(call.config.MCHT_E_NAME, "DEMO MART");
  std::string journal;

  // A 16-digit card, every field filled.
  carvex::ClearTransContext(call.context);
  Put(call.context.resF999, "POS000000000001OPER00012345678");
  Put(call.context.resF041, "12345678");
  call.context.lenF002 = 16;
  Put(call.context.resF002, "6222021234567890");
  Put(call.context.resF004, "000000012345");
  Put(call.context.resF011, "000123");
  std::strcpy(call.context.transName, "消费");
  journal += RecordOfContext();

  // Fields the transaction left empty (zero bytes): operator and trace.
  carvex::ClearTransContext(call.context);
  Put(call.context.resF041, "87654321");
  call.context.lenF002 = 19;
  Put(call.context.resF002, "6217001234567890123");
  Put(call.context.resF004, "000000000005");
  std::strcpy(call.context.transName, "退货");
  journal += RecordOfContext();

  // No card number, a short terminal number, the largest amount, and a name
  // whose 20th byte is the first half of a Chinese character.
  carvex::ClearTransContext(call.context);
  std::memcpy(call.context.resF999 + 15, "OP", 2);
  Put(call.context.resF041, "1234");
  Put(call.context.resF004, "999999999999");
  Put(call.context.resF011, "42");
  std::strcpy(call.context.transName, "A预授权完成撤销冲正类");
  journal += RecordOfContext();
  testutil::WriteFile(carvex::kJournalFile, journal);

  ASSERT_EQ(carvex::PrintWater(call.config, call.slip_path), 0);
  const std::string expected = std::string(kHeader) + kEnglishLine + kDateAndColumns +
                               "12345678   消费                 \r\n"
                               "6222021234567890   \r\n"
                               "000123     OPER0001\r\n"
                               "RMB:123.45\r\n"
                               "87654321   退货                 \r\n"
                               "6217001234567890123\r\n"
                               "                   \r\n"
                               "RMB:0.05\r\n"
                               "1234       A预授权完成撤销冲正  \r\n"
                               "                   \r\n"
                               "    42     OP      \r\n"
                               "RMB:9999999999.99\r\n" +
                               kFooter;
  EXPECT_EQ(Slip(), expected);
  // One pinned literal: the GBK bytes of the list's title.
  EXPECT_EQ(testutil::Hex(Slip().substr(10, 10)), "bd bb d2 d7 c1 f7 cb ae b1 ed");
}

// Journal records of plain ASCII fields, built by hand.
std::string AsciiRecord(int i) {
  std::string r(kJournalRecordSize, ' ');
  char buf[32];
  std::snprintf(buf, sizeof buf, "OP%06d", i);
  r.replace(15, 8, buf);
  std::snprintf(buf, sizeof buf, "62%017d", i);
  r.replace(60, 19, buf);
  std::snprintf(buf, sizeof buf, "%012d", i * 101);
  r.replace(80, 12, buf);
  std::snprintf(buf, sizeof buf, "%06d", i);
  r.replace(92, 6, buf);
  r.replace(136, 8, "T0000001");
  r.replace(228, 4, "SALE");
  return r;
}

std::string ExpectedAsciiLines(int i) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "T0000001   %-20.20s \r\n62%017d\r\n%06d     OP%06d\r\nRMB:%d.%02d\r\n", "SALE", i, i,
                i, i * 101 / 100, i * 101 % 100);
  return buf;
}

TEST_F(DetailListTest, FifteenHundredRecordsListTheFirst999) {
  std::string journal;
  for (int i = 1; i <= 1500; ++i) journal += AsciiRecord(i);
  testutil::WriteFile(carvex::kJournalFile, journal);

  ASSERT_EQ(carvex::PrintWater(call.config, call.slip_path), 0);
  std::string expected = std::string(kHeader) + kDateAndColumns;
  for (int i = 1; i <= carvex::kDetailListMaxRecords; ++i) expected += ExpectedAsciiLines(i);
  expected += kFooter;
  const std::string slip = Slip();
  EXPECT_EQ(slip, expected);
  EXPECT_NE(slip.find("000999     OP000999"), std::string::npos);
  EXPECT_EQ(slip.find("001000     OP001000"), std::string::npos);
}

// Handed more records than it shows (the file reading never does), the
// list text stops at the cap by itself.
TEST_F(DetailListTest, ListTextOfBytesStopsAtTheCap) {
  std::string journal;
  for (int i = 1; i <= 1000; ++i) journal += AsciiRecord(i);
  std::string expected = std::string(kHeader) + kDateAndColumns;
  for (int i = 1; i <= carvex::kDetailListMaxRecords; ++i) expected += ExpectedAsciiLines(i);
  expected += kFooter;
  int listed = 0;
  EXPECT_EQ(carvex::DetailListText(call.config, journal, &listed), expected);
  EXPECT_EQ(listed, carvex::kDetailListMaxRecords);
}

TEST_F(DetailListTest, NoWholeFirstRecordLeavesTheHeaderUnprinted) {
  struct {
    const char* name;
    bool create;
    size_t size;
  } cases[] = {
      {"no journal", false, 0},
      {"empty journal (no records)", true, 0},
      {"one byte short of a record", true, kJournalRecordSize - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RemoveFile(carvex::kJournalFile);
    if (c.create) testutil::WriteFile(carvex::kJournalFile, AsciiRecord(1).substr(0, c.size));
    // Printing is asked for, but a list without records is not printed.
    call.config.printMode = 1;
    call.config.rdxPrintMode = 0;
    EXPECT_EQ(carvex::PrintWater(call.config, call.slip_path), -2);
    EXPECT_EQ(Slip(), kHeader);
  }
}

TEST_F(DetailListTest, IncompleteLastRecordEndsTheList) {
  struct {
    size_t size;
    int listed;
  } cases[] = {
      {kJournalRecordSize, 1},
      {kJournalRecordSize + 1, 1},
      {3 * kJournalRecordSize - 1, 2},
      {3 * kJournalRecordSize, 3},
  };
  std::string journal;
  for (int i = 1; i <= 3; ++i) journal += AsciiRecord(i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    testutil::WriteFile(carvex::kJournalFile, journal.substr(0, c.size));
    ASSERT_EQ(carvex::PrintWater(call.config, call.slip_path), 0);
    std::string expected = std::string(kHeader) + kDateAndColumns;
    for (int i = 1; i <= c.listed; ++i) expected += ExpectedAsciiLines(i);
    EXPECT_EQ(Slip(), expected + kFooter);
  }
}

TEST(DetailLines, FieldsAsTheListShowsThem) {
  struct {
    const char* name;
    size_t at;
    std::string field;
    std::string line;  // the line of the four that shows the field
    int line_no;
  } cases[] = {
      {"amount of 123.45", 80, "000000012345", "RMB:123.45", 3},
      {"amount of 5 fen", 80, "000000000005", "RMB:0.05", 3},
      {"amount beyond 32 bits", 80, "999999999999", "RMB:9999999999.99", 3},
      {"amount of zero bytes", 80, std::string(12, '\0'), "RMB:0.00", 3},
      {"amount with a stray letter", 80, "00001234X678", "RMB:12.34", 3},
      {"amount of spaces and digits", 80, "   000000150", "RMB:1.50", 3},
      {"amount of junk", 80, "\xff\xfe-12\x01\x02\x03\x04\x05\x06\x07", "RMB:0.00", 3},
      {"card of zero bytes", 60, std::string(20, '\0'), std::string(19, ' '), 1},
      {"card cut to 19", 60, "12345678901234567890", "1234567890123456789", 1},
      {"card with a NUL inside", 60,
       std::string("6222\0"
                   "999999999999999",
                   20),
       "6222" + std::string(15, ' '), 1},
      {"trace right-aligned", 92, std::string("12\0\0\0\0", 6), "    12     OPER0001", 2},
      {"operator cut at 8", 15, "ABCDEFGHIJKLMNO", "000123     ABCDEFGH", 2},
      {"terminal and a name of 0xFF bytes", 136, "TERM0001", "TERM0001   " + std::string(20, '\xff') + " ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t record[kJournalRecordSize];
    std::memset(record, ' ', sizeof record);
    std::memcpy(record + 15, "OPER0001       ", 15);
    std::memcpy(record + 92, "000123", 6);
    std::memcpy(record + 80, "000000000100", 12);
    std::memset(record + 228, 0xff, 60);
    std::memcpy(record + c.at, c.field.data(), c.field.size());
    std::string out;
    carvex::AppendDetailLines(record, &out);
    std::string lines[4];
    size_t pos = 0;
    for (std::string& line : lines) {
      size_t end = out.find("\r\n", pos);
      ASSERT_NE(end, std::string::npos) << testutil::Hex(out);
      line = out.substr(pos, end - pos);
      pos = end + 2;
    }
    EXPECT_EQ(pos, out.size());
    EXPECT_EQ(lines[c.line_no], c.line) << testutil::Hex(lines[c.line_no]);
  }
}

// Reads the record part of a list: each record gives 76 bytes of fixed-width
// lines and an amount line "RMB:<digits>.<2 digits>". Returns the number of
// records, or -1 when the text has another shape.
int CountListedRecords(const std::string& slip) {
  const std::string head = std::string(kHeader) + kDateAndColumns;
  if (slip.compare(0, head.size(), head) != 0) return -1;
  const std::string tail = kFooter;
  if (slip.size() < head.size() + tail.size() || slip.compare(slip.size() - tail.size(), tail.size(), tail) != 0)
    return -1;
  size_t pos = head.size();
  const size_t end = slip.size() - tail.size();
  int n = 0;
  while (pos < end) {
    if (end - pos < 76 || slip.compare(pos + 32, 2, "\r\n") != 0 || slip.compare(pos + 53, 2, "\r\n") != 0 ||
        slip.compare(pos + 74, 2, "\r\n") != 0 || slip.compare(pos + 76, 4, "RMB:") != 0)
      return -1;
    pos += 80;
    size_t digits = 0;
    while (pos < end && slip[pos] >= '0' && slip[pos] <= '9') ++pos, ++digits;
    auto digit = [&](size_t i) { return i < end && slip[i] >= '0' && slip[i] <= '9'; };
    if (digits == 0 || digits > 10 || slip.compare(pos, 1, ".") != 0 || !digit(pos + 1) || !digit(pos + 2) ||
        slip.compare(pos + 3, 2, "\r\n") != 0)
      return -1;
    pos += 5;
    ++n;
  }
  return n;
}

TEST_F(DetailListTest, JunkJournalsGiveAWellFormedList) {
  std::mt19937 rng(20260307);
  const size_t sizes[] = {kJournalRecordSize, 5 * kJournalRecordSize + 17, 1200 * kJournalRecordSize + 100};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string junk(size, '\0');
    for (char& b : junk) b = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
    // No line breaks inside the fields, so that the lines can be told apart.
    for (char& b : junk)
      if (b == '\r' || b == '\n') b = '.';
    testutil::WriteFile(carvex::kJournalFile, junk);
    ASSERT_EQ(carvex::PrintWater(call.config, call.slip_path), 0);
    const int records = static_cast<int>(size / kJournalRecordSize);
    EXPECT_EQ(CountListedRecords(Slip()), records < 999 ? records : 999);
  }
}

// A process killed or a disk filled during an append leaves part of a
// record behind. The next sale's record must not land behind it: the torn
// tail goes (with an ERROR in the log), and the list shows every whole
// record, the new one included, at the right offsets.
TEST_F(DetailListTest, TornJournalTailIsCutBeforeTheNextRecord) {
  for (size_t torn : {size_t{1}, size_t{100}, size_t{kJournalRecordSize - 1}}) {
    SCOPED_TRACE(torn);
    platform::RemoveFile("vekrdx.log");
    testutil::WriteFile(carvex::kJournalFile, AsciiRecord(1) + AsciiRecord(2) + AsciiRecord(9).substr(0, torn));

    std::memset(&call.context, 0, sizeof call.context);
    std::string r3 = AsciiRecord(3);
    std::memcpy(call.context.resF999, r3.data(), 30);
    call.context.lenF002 = 19;
    std::memcpy(call.context.resF002, r3.data() + 60, 19);
    std::memcpy(call.context.resF004, r3.data() + 80, 12);
    std::memcpy(call.context.resF011, r3.data() + 92, 6);
    std::memcpy(call.context.resF041, r3.data() + 136, 8);
    Put(call.context.transName, "SALE");
    ASSERT_EQ(carvex::WriteTradeLog(call.context), 0);

    EXPECT_EQ(platform::FileSize(carvex::kJournalFile), 3 * kJournalRecordSize);
    ASSERT_EQ(carvex::PrintWater(call.config, call.slip_path), 0);
    std::string expected = std::string(kHeader) + kDateAndColumns;
    for (int i = 1; i <= 3; ++i) expected += ExpectedAsciiLines(i);
    EXPECT_EQ(Slip(), expected + kFooter);
    bool logged = false;
    for (const std::string& line : carvextest::LogTexts()) {
      if (line.rfind("ERROR|", 0) == 0 && line.find("tradelog") != std::string::npos) logged = true;
    }
    EXPECT_TRUE(logged) << "no ERROR line about the torn tail";
  }
  // A whole journal is appended to as it is.
  platform::RemoveFile("vekrdx.log");
  ASSERT_EQ(carvex::WriteTradeLog(call.context), 0);
  EXPECT_EQ(platform::FileSize(carvex::kJournalFile), 4 * kJournalRecordSize);
  for (const std::string& line : carvextest::LogTexts()) EXPECT_NE(line.rfind("ERROR|", 0), 0u) << line;
}

TEST_F(DetailListTest, PrintingAndSlipFileFailures) {
  testutil::WriteFile(carvex::kJournalFile, AsciiRecord(1));
  // Printed with no printer: the slip file is gone and the list counts as
  // written.
  call.config.printMode = 1;
  call.config.rdxPrintMode = 0;
  EXPECT_EQ(carvex::PrintWater(call.config, call.slip_path), 0);
  EXPECT_FALSE(platform::FileExists(kSlip));
  // A printing failure (unknown mode) does not change the result either.
  call.config.rdxPrintMode = 9;
  EXPECT_EQ(carvex::PrintWater(call.config, call.slip_path), 0);
  EXPECT_TRUE(platform::FileExists(kSlip));
  // The slip file cannot be created.
  std::strcpy(call.slip_path, "no-such-folder/receipt.txt");
  EXPECT_EQ(carvex::PrintWater(call.config, call.slip_path), -1);
  call.slip_path[0] = '\0';
  EXPECT_EQ(carvex::PrintWater(call.config, call.slip_path), -1);
}

}  // namespace
