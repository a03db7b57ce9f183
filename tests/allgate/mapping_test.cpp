// The translation between the till's records and the engine's record.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "records/bank_records.h"
#include "allgate/mapping.h"
#include "allgate/settings.h"
#include "records/trans_record.h"
#include "testutil.h"

namespace {

using records::BankRequest;
using records::BankResponse;
using records::TransRecord;
using testutil::Field;

// Masking depends on the length counted up to the first NUL: ten or more characters keep the first
// six and last four, five to nine keep only the last four, and four or fewer are shown unchanged.
// For example, sixteen digits become six digits, six stars and four digits.
TEST(MaskCardForResponse, Table) {
  struct {
    const char* engine;  // the engine's 19-character field
    const char* shown;   // the response's 20 bytes
  } cases[] = {
      {"6222021234567890123", "622202*********0123 "},
      {"1234567890123456", "123456******3456    "},
      // Masked by the engine already and padded: the rule runs over the
      // whole field, so only the last digit stays.
      {"123456******3456   ", "123456*********6    "},
      {"1234567890", "1234567890          "},
      {"123456789", "*****6789           "},
      {"12345", "*2345               "},
      {"1234", "1234                "},
      {"12", "12                  "},
      {"", "                    "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.engine);
    // Zero-filled and copied with at most 19 bytes, so even a 19-character case keeps a NUL in the
    // last byte.
    char field[20] = {};
    std::strncpy(field, c.engine, 19);
    char out[20];
    std::memset(out, ' ', sizeof out);
    EXPECT_EQ(allgate::MaskCardForResponse(field, out), std::strlen(c.engine));
    EXPECT_EQ(std::string(out, 20), c.shown);
  }
}

TEST(MaskCardForResponse, StopsAtTheFieldEnd) {
  // With no NUL at all, the count stops at the field's 19 bytes: six digits, nine stars and the
  // last four.
  char field[19];  // no NUL at all
  std::memset(field, '9', sizeof field);
  char out[20];
  std::memset(out, ' ', sizeof out);
  EXPECT_EQ(allgate::MaskCardForResponse(field, out), 19u);
  EXPECT_EQ(std::string(out, 20), "999999*********9999 ");
}

TEST(FillTransRecord, CopiesEveryFieldAndCutsTheOldDate) {
  records::BankRequest q;
  // The 64 bytes assume the record's field order: posid 8, operid 8, trans 3, amount 12, old_date
  // 8, old_reference 12, old_trace 6 and lrc 3, then the first 4 bytes of lumoCode.
  std::memcpy(&q,
              "POS00001OPER0001001000000012345"
              "20261130REF456789012TRC123L7xLUMO",
              64);
  std::memset(q.lumoCode + 4, ' ', 46);
  records::TransRecord r;
  // Filling with 0x55 shows that FillTransRecord writes every field it does not copy, rather than
  // leaving earlier bytes.
  std::memset(&r, 0x55, sizeof r);
  allgate::FillTransRecord(q, &r);
  EXPECT_EQ(Field(r.tratype, 4), "001");
  // Before the engine answers, the record already carries "ER" as its response code.
  EXPECT_EQ(Field(r.resp_code, 3), "ER");
  EXPECT_EQ(Field(r.amount, 13), "000000012345");
  EXPECT_EQ(Field(r.operid, 16), "OPER0001");
  EXPECT_EQ(Field(r.posid, 16), "POS00001");
  // old_date "20261130" keeps only its last four characters, MMDD.
  EXPECT_EQ(Field(r.old_date, 5), "1130");
  EXPECT_EQ(Field(r.old_reference, 13), "REF456789012");
  EXPECT_EQ(Field(r.old_trace, 7), "TRC123");
  EXPECT_EQ(Field(r.lumoCode, 51), "LUMO" + std::string(46, ' '));
  // Everything else is zero.
  EXPECT_EQ(Field(r.card_no, 20), "");
  EXPECT_EQ(Field(r.trans_name, 61), "");
  EXPECT_EQ(Field(r.slip_extra, 7), "");
}

TEST(FillTransRecord, NulsEndTheFields) {
  records::BankRequest q;
  std::memset(&q, 0, sizeof q);
  // The literal is split so that "\0" and "3" do not merge into the single escape "\03".
  std::memcpy(q.trans,
              "0\0"
              "3",
              3);
  records::TransRecord r;
  allgate::FillTransRecord(q, &r);
  EXPECT_EQ(Field(r.tratype, 4), "0");
  EXPECT_EQ(Field(r.amount, 13), "");
}

TEST(AmountAcceptable, Table) {
  struct {
    const char* amount;
    bool ok;
  } cases[] = {
      {"000000012345", true},  {"            ", true},  {"\0\0\0\0\0\0\0\0\0\0\0\0", true},
      {"0000000123.4", false}, {"       12345", false}, {"00000001234\0", false},
      {"-00000012345", false}, {"0000000012AB", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testutil::Hex(std::string(c.amount, 12)));
    EXPECT_EQ(allgate::AmountAcceptable(c.amount), c.ok);
  }
}

class FillResponseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteFile(dir_.File("rsp.ini"),
                        "[RETCODE]\r\n00=交易成功\r\n"
                        "05=持卡人认证失败,请与发卡行联系核实后再试一次谢谢合作\r\n");
    std::memset(&r_, 0, sizeof r_);
    std::memset(&out_, ' ', sizeof out_);
  }
  testutil::ScopedTempDir dir_;
  // Members are built in declaration order, so the folder exists before it is made current, and
  // the old directory is restored before the folder goes.
  testutil::ScopedCwd cwd_{dir_.path()};
  records::TransRecord r_;
  records::BankResponse out_;
};

TEST_F(FillResponseTest, ShortTextsComeFromRspIni) {
  struct {
    const char* code;
    const char* engine_text;
    std::string shown;  // 40 bytes
  } cases[] = {
      {"51", "卡余额不足", "卡余额不足" + std::string(30, ' ')},
      {"00", "", "交易成功" + std::string(32, ' ')},
      {"00", "ab", "交易成功" + std::string(32, ' ')},
      {"77", "", "其它错误" + std::string(32, ' ')},
      // A longer text is cut to 40 bytes, never inside a character.
      {"05", "", "持卡人认证失败,请与发卡行联系核实后再试 "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::strcpy(r_.resp_code, c.code);
    std::strcpy(r_.resp_chin, c.engine_text);
    std::memset(&out_, ' ', sizeof out_);
    allgate::FillResponse(r_, &out_);
    EXPECT_EQ(std::string(out_.resp_code, 2), c.code);
    // The text is checked only after FinishResponse, which runs here with no request.
    allgate::FinishResponse(nullptr, &out_);
    EXPECT_EQ(std::string(out_.resp_chin, 40), c.shown) << testutil::Hex(std::string(out_.resp_chin, 40));
  }
}

TEST_F(FillResponseTest, AmountsAndNuls) {
  std::strcpy(r_.resp_code, "00");
  std::strcpy(r_.Y_amount, "      12345 ");
  std::strcpy(r_.amount, "000000012345");
  std::strcpy(r_.authcode, "AB");
  records::BankRequest q;
  std::memset(&q, 0, sizeof q);
  std::memcpy(q.lrc, "9\0Z", 3);
  allgate::FillResponse(r_, &out_);
  allgate::FinishResponse(&q, &out_);
  std::string all(reinterpret_cast<const char*>(&out_), sizeof out_);
  EXPECT_EQ(all.find('\0'), std::string::npos);
  // Spaces in an engine amount become '0', so "      12345 " turns into "000000123450".
  EXPECT_EQ(std::string(out_.Y_amount, 12), "000000123450");
  // An empty engine field: its NULs become spaces after the spaces became
  // '0', so it stays blank.
  EXPECT_EQ(std::string(out_.YH_amount, 12), std::string(12, ' '));
  EXPECT_EQ(std::string(out_.authcode, 6), "AB    ");
  // A NUL inside the request's lrc comes back as a space.
  EXPECT_EQ(std::string(out_.lrc, 3), "9 Z");
  EXPECT_EQ(std::string(out_.card_no, 20), std::string(20, ' '));
}

TEST(CfgNumber, ReadsLikeAtol) {
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{"5", 5}, {" 6x", 6}, {"-2", -2}, {"", 0}, {"abc", 0}, {"+7", 7}, {"99999999999", INT32_MAX}};
  // Leading blanks are skipped, a sign is taken, digits stop at the first non-digit, no digits
  // give 0, and overflow clamps to INT32_MAX.
  for (auto& c : cases) EXPECT_EQ(allgate::CfgNumber(c.text), c.value) << c.text;
}

}  // namespace
