/*
 * Checks how carvex takes a 998 answer apart into the TransContext and TerminalConfig of one
 * global CallState, and how that context later fills a TransRecord. The answer's fields are
 * separated by the FS byte 0x1C and numbered from 1. Store joins a field list and runs
 * Store998Answer, while single fields go straight to Store998Field. Targets lists the context
 * bytes that each field number may write, and the overrun test compares a marker-filled context
 * against it byte by byte. FillTest stores the full AllFields answer before it checks
 * FillApprovedResult and FillConfirmedResult.
 */
#include "carvex/context.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/engine.h"
#include "common/log.h"
#include "engine_log.h"
#include "testutil.h"

namespace {

// The call state the functions under test read and write.
carvex::CallState call;

using carvex::TransContext;
using testutil::ReadFile;
using testutil::WriteFile;

using carvextest::LogTexts;

// Resizes with NULs to a field's full width; a longer text is cut.
std::string Padded(std::string s, size_t width) {
  s.resize(width, '\0');
  return s;
}

// The bytes of a context field at its full width.
#define FIELD(m) std::string(call.context.m, sizeof call.context.m)

// A GBK text of `chars` double-byte characters behind one ASCII byte, so
// that every even length splits a character.
std::string OddGbk(size_t chars) {
  // The result has 1 + 2 × chars bytes: OddGbk(29) is 59 bytes and OddGbk(400) is 801.
  std::string s = "a";
  for (size_t i = 0; i < chars; ++i) s += "交";
  return s;
}

// Puts the FS byte 0x1C between fields and none at the ends, so n fields give n - 1 separators and
// an empty list gives an empty body.
std::string Join(const std::vector<std::string>& fields) {
  std::string body;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) body += '\x1c';
    body += fields[i];
  }
  return body;
}

// A complete 998 answer: fields[i] is field i + 1.
std::vector<std::string> AllFields() {
  // Fields 1, 5, 8 and 10 carry marker texts that must appear nowhere after storing. The amounts
  // have leading spaces, which are stored as zeros.
  return {
      "F1ONLY",                                  // 1
      "898440154990001",                         // 2 merchant
      "12345678",                                // 3 terminal
      "测试商户",                                // 4 merchant name
      "F5ONLY",                                  // 5
      "01020000",                                // 6 acquirer
      "01030000",                                // 7 issuer
      "F8ONLY",                                  // 8
      "6222021234567890",                        // 9 card number
      "F10ONLY",                                 // 10
      "消费",                                    // 11 transaction name
      "2612",                                    // 12 expiry
      "000123",                                  // 13 batch
      "000456",                                  // 14 trace
      "0821101348",                              // 15 date and time
      "AB1234",                                  // 16 authorisation
      "123456789012",                            // 17 reference
      "      010000",                            // 18 amount
      "R19",                                     // 19
      "R20",                                     // 20
      "R21",                                     // 21
      "CUP",                                     // 22 card organisation
      "0123456789ABCDEF",                        // 23 tc
      "0000008000",                              // 24 tvr
      "E800",                                    // 25 tsi
      "A000000333010101",                        // 26 aid
      "0012",                                    // 27 atc
      "PBOC CREDIT",                             // 28 application label
      "UnionPay",                                // 29 preferred name
      "ITEM30",                                  // 30
      "000000000100",                            // 31
      "0",                                       // 32 foreign flag
      "1",                                       // 33
      "remark",                                  // 34
      "04industry",                              // 35
      "POS0001",                                 // 36 till
      "OPER01",                                  // 37 operator
      "CS2017082100000001",                      // 38 cashier serial
      "0822",                                    // 39 settlement date
      "12345678",                                // 40 unpredictable number
      "7C00",                                    // 41 aip
      "E0E1C8",                                  // 42 terminal capabilities
      "07010103A0A000010A010000000000ABCDEF12",  // 43 iad
      "001",                                     // 44 csn
      "420300",                                  // 45 cvmr
      "      020000",                            // 46 original amount
      "000000000500",                            // 47 bank discount
      "      001000",                            // 48 merchant discount
      "中国银联",                                // 49
      "95516",                                   // 50
      "ALLY0001",                                // 51
      "满100减10",                               // 52
      "优惠信息",                                // 53
      "   000000200",                            // 54 points amount
      "PT0001",                                  // 55
      "PR0000000001",                            // 56
      "云闪付优惠",                              // 57
  };
}

class ContextTest : public ::testing::Test {
 protected:
  // The CallState is one global shared by every test, so SetUp clears its context and zeroes its
  // config; PACK_TYPE 5 chooses the two-area handling of field 35.
  void SetUp() override {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(6, 6);
    carvex::ClearTransContext(call.context);
    std::memset(&call.config, 0, sizeof call.config);
    call.config.PACK_TYPE = 5;
  }

  // Returns what Store998Answer returns: 0 once all 57 fields are present, otherwise the number of
  // the first missing field.
  int Store(const std::vector<std::string>& fields) {
    std::string body = Join(fields);
    return carvex::Store998Answer(call.context, call.config, body.data(), body.size());
  }

  testutil::ScopedTempDir dir_;
  // Declared after dir_, so cardbank.ini and vekrdx.log belong to each test alone.
  testutil::ScopedCwd cwd_{dir_.path()};
};

// Numbers of 11 to 19 digits keep the first six and the last four, and the digits between are
// starred in place. Numbers of 10 or fewer digits, and of 20, are left alone. For 19 digits that
// gives six digits, nine stars and four digits.
TEST_F(ContextTest, MaskCardNo) {
  struct {
    const char* number;
    int n;
    const char* masked;
  } cases[] = {
      {"6222021234567890", 16, "622202******7890"},
      {"6222021234567890123", 19, "622202*********0123"},
      {"12345678901", 11, "123456*8901"},
      {"1234567890", 10, "1234567890"},
      {"", 0, ""},
      {"62220212345678901234", 20, "62220212345678901234"},
  };
  for (const auto& c : cases) {
    char buf[32];
    // MaskCardNo writes in place, so the number is first copied into a writable buffer.
    std::snprintf(buf, sizeof buf, "%s", c.number);
    carvex::MaskCardNo(buf, c.n);
    EXPECT_STREQ(buf, c.masked) << c.n;
  }
}

TEST_F(ContextTest, AllFieldsOfTheAnswerAreStored) {
  // A longer old merchant name shows that field 4 rewrites all 513 bytes, NUL-padding behind the
  // new name.
  std::strcpy(call.config.MCHT_NAME, "an old and much longer merchant name");
  const std::vector<std::string> f = AllFields();
  ASSERT_EQ(f.size(), 57u);
  ASSERT_EQ(Store(f), 0);

  // lenF002 counts the 16 digits of field 9; remarkLen 9 is the 3 bytes of CUP plus the 6 of
  // remark.
  EXPECT_EQ(call.context.lenF002, 16);
  EXPECT_EQ(call.context.remarkLen, 9);
  // The card number is masked in resF002 and clear in cardno. Field 15 splits into date and time,
  // the amounts turn their spaces into zeros, and batchPrefix holds two spaces. With PACK_TYPE 5,
  // the 04-led field 35 goes whole into industry1, and resF999 holds fields 36 and 37 in two
  // 15-byte halves.
  struct {
    const char* name;
    std::string stored;
    std::string expected;
  } cases[] = {
      {"resF042", FIELD(resF042), f[1]},
      {"resF041", FIELD(resF041), f[2]},
      {"MCHT_NAME", std::string(call.config.MCHT_NAME, sizeof call.config.MCHT_NAME), Padded(f[3], 513)},
      {"acquirerCode", FIELD(acquirerCode), f[5]},
      {"issuerCode", FIELD(issuerCode), f[6]},
      {"resF002", FIELD(resF002), Padded("622202******7890", 20)},
      {"cardno", FIELD(cardno), Padded(f[8], 20)},
      {"transName", FIELD(transName), Padded(f[10], 61)},
      {"resF014", FIELD(resF014), f[11]},
      {"batchPrefix", FIELD(batchPrefix), "  "},
      {"batchNo", FIELD(batchNo), f[12]},
      {"resF011", FIELD(resF011), f[13]},
      {"resF013", FIELD(resF013), "0821"},
      {"resF012", FIELD(resF012), "101348"},
      {"resF038", FIELD(resF038), f[15]},
      {"resF037", FIELD(resF037), f[16]},
      {"resF004", FIELD(resF004), "000000010000"},
      {"reserved19", FIELD(reserved19), Padded(f[18], 13)},
      {"reserved20", FIELD(reserved20), Padded(f[19], 13)},
      {"reserved21", FIELD(reserved21), Padded(f[20], 13)},
      {"cardOrg", FIELD(cardOrg), "CUP"},
      {"tc", FIELD(tc), Padded(f[22], 17)},
      {"tvr", FIELD(tvr), Padded(f[23], 11)},
      {"tsi", FIELD(tsi), Padded(f[24], 5)},
      {"aid", FIELD(aid), Padded(f[25], 33)},
      {"atc", FIELD(atc), Padded(f[26], 5)},
      {"appLabel", FIELD(appLabel), Padded(f[27], 17)},
      {"applName", FIELD(applName), Padded(f[28], 17)},
      {"item30", FIELD(item30), Padded(f[29], 9)},
      {"item31Amount", FIELD(item31Amount), Padded(f[30], 13)},
      {"foreignFlag", FIELD(foreignFlag), Padded("0", 2)},
      {"item33Flag", FIELD(item33Flag), Padded("1", 2)},
      {"remarkText", FIELD(remarkText), Padded(f[33], 96)},
      {"industry1", FIELD(industry1), Padded(f[34], 129)},
      {"industry2", FIELD(industry2), Padded("", 120)},
      {"resF999", FIELD(resF999), Padded(f[35], 15) + Padded(f[36], 15)},
      {"cashierSerial", FIELD(cashierSerial), Padded(f[37], 20)},
      {"resF015", FIELD(resF015), f[38]},
      {"unprNum", FIELD(unprNum), Padded(f[39], 9)},
      {"aip", FIELD(aip), Padded(f[40], 5)},
      {"termCapa", FIELD(termCapa), Padded(f[41], 7)},
      {"iad", FIELD(iad), Padded(f[42], 65)},
      {"csn", FIELD(csn), Padded(f[43], 4)},
      {"cvmr", FIELD(cvmr), Padded(f[44], 7)},
      {"originalAmount", FIELD(originalAmount), "000000020000"},
      {"bankDiscount", FIELD(bankDiscount), "000000000500"},
      {"merchantDiscount", FIELD(merchantDiscount), "000000001000"},
      {"promoOperator", FIELD(promoOperator), Padded(f[48], 30)},
      {"promoService", FIELD(promoService), Padded(f[49], 30)},
      {"allianceTrace", FIELD(allianceTrace), Padded(f[50], 30)},
      {"promoContent", FIELD(promoContent), Padded(f[51], 60)},
      {"discountInfo", FIELD(discountInfo), Padded(f[52], 60)},
      {"pointAmount", FIELD(pointAmount), "000000000200"},
      {"pointTrace", FIELD(pointTrace), f[54]},
      {"pointRef", FIELD(pointRef), f[55]},
      {"schemeDiscount", FIELD(schemeDiscount), Padded(f[56], 63)},
      // Not filled by the answer.
      {"PACK_ID", FIELD(PACK_ID), Padded("", 7)},
      {"resF039", FIELD(resF039), Padded("", 2)},
      {"slipExtra", FIELD(slipExtra), Padded("", 32)},
      {"oldReference", FIELD(oldReference), Padded("", 13)},
      {"reserved3", FIELD(reserved3), Padded("", 5)},
      {"reserved4", FIELD(reserved4), Padded("", 9)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.stored, c.expected) << c.name << ": " << testutil::Hex(c.stored);
  }

  // Fields 1, 5, 8 and 10 leave no trace.
  const std::string all(reinterpret_cast<const char*>(&call.context), sizeof call.context);
  // Field 4 writes into the config, so the markers are looked for there too.
  const std::string config(reinterpret_cast<const char*>(&call.config), sizeof call.config);
  for (const char* unused : {"F1ONLY", "F5ONLY", "F8ONLY", "F10ONLY"}) {
    EXPECT_EQ(all.find(unused), std::string::npos) << unused;
    EXPECT_EQ(config.find(unused), std::string::npos) << unused;
  }
}

// While fewer than 57 fields are given, the result is one more than their count; 57 or more fields
// give 0, and fields beyond 57 are ignored.
TEST_F(ContextTest, AnAnswerWithFewerFieldsStopsAtTheFirstMissingOne) {
  struct {
    size_t count;
    int result;
  } cases[] = {{56, 57}, {10, 11}, {1, 2}, {57, 0}, {60, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    carvex::ClearTransContext(call.context);
    std::vector<std::string> f = AllFields();
    // Growing the list to 60 appends three fields reading extra.
    f.resize(c.count, "extra");
    EXPECT_EQ(Store(f), c.result);
    // What came before the missing field is kept.
    if (c.count >= 2) {
      EXPECT_EQ(FIELD(resF042), "898440154990001");
    }
    // With 56 fields, field 56 is stored and field 57's target keeps its cleared NULs.
    if (c.count == 56) {
      EXPECT_EQ(FIELD(pointRef), "PR0000000001");
      EXPECT_EQ(FIELD(schemeDiscount), Padded("", 63));
    }
    // Fields 58 to 60 leave field 57 as sent.
    if (c.count == 60) {
      EXPECT_EQ(FIELD(schemeDiscount), Padded("云闪付优惠", 63));
    }
  }
  // An empty body is one empty field.
  EXPECT_EQ(carvex::Store998Answer(call.context, call.config, "", 0), 2);
  // A null pointer with length 0 is handled like the empty body.
  EXPECT_EQ(carvex::Store998Answer(call.context, call.config, nullptr, 0), 2);
  // Nothing past the given length is read: the FS behind it does not count.
  EXPECT_EQ(carvex::Store998Answer(call.context, call.config,
                                   "a\x1c"
                                   "b",
                                   1),
            2);
}

// A byte range of TransContext that one field may write.
struct Span {
  size_t offset;
  size_t size;
  bool terminated;  // the field ends with a NUL
};
// FIXED spans may be filled to their last byte; TEXT spans must end in a NUL whenever they are
// written.
#define FIXED(m) \
  Span { offsetof(TransContext, m), sizeof(TransContext::m), false }
#define TEXT(m) \
  Span { offsetof(TransContext, m), sizeof(TransContext::m), true }

// Where each field of the answer may write.
const std::map<int, std::vector<Span>>& Targets() {
  // Several fields own more than one span. Field 9 writes the length and both numbers, 15 the date
  // and time, and 22 the card organisation and remarkLen. Field 32 writes the flag and resF002,
  // because the flag decides the masking. Field 34 writes remarkLen and the text, and 35 both
  // industry areas. Fields 1, 5, 8, 10 and 4, and numbers outside 1 to 57, own no span; field 4
  // writes only the config.
  static const std::map<int, std::vector<Span>> targets = {
      {2, {FIXED(resF042)}},
      {3, {FIXED(resF041)}},
      {6, {FIXED(acquirerCode)}},
      {7, {FIXED(issuerCode)}},
      {9, {FIXED(lenF002), TEXT(resF002), TEXT(cardno)}},
      {11, {TEXT(transName)}},
      {12, {FIXED(resF014)}},
      {13, {FIXED(batchPrefix), FIXED(batchNo)}},
      {14, {FIXED(resF011)}},
      {15, {FIXED(resF013), FIXED(resF012)}},
      {16, {FIXED(resF038)}},
      {17, {FIXED(resF037)}},
      {18, {FIXED(resF004)}},
      {19, {TEXT(reserved19)}},
      {20, {TEXT(reserved20)}},
      {21, {TEXT(reserved21)}},
      {22, {FIXED(cardOrg), FIXED(remarkLen)}},
      {23, {TEXT(tc)}},
      {24, {TEXT(tvr)}},
      {25, {TEXT(tsi)}},
      {26, {TEXT(aid)}},
      {27, {TEXT(atc)}},
      {28, {TEXT(appLabel)}},
      {29, {TEXT(applName)}},
      {30, {TEXT(item30)}},
      {31, {TEXT(item31Amount)}},
      {32, {TEXT(foreignFlag), TEXT(resF002)}},
      {33, {TEXT(item33Flag)}},
      {34, {FIXED(remarkLen), FIXED(remarkText)}},
      {35, {TEXT(industry1), TEXT(industry2)}},
      {36, {Span{offsetof(TransContext, resF999), 15, false}}},
      {37, {Span{offsetof(TransContext, resF999) + 15, 15, false}}},
      {38, {FIXED(cashierSerial)}},
      {39, {FIXED(resF015)}},
      {40, {TEXT(unprNum)}},
      {41, {TEXT(aip)}},
      {42, {TEXT(termCapa)}},
      {43, {TEXT(iad)}},
      {44, {TEXT(csn)}},
      {45, {TEXT(cvmr)}},
      {46, {FIXED(originalAmount)}},
      {47, {FIXED(bankDiscount)}},
      {48, {FIXED(merchantDiscount)}},
      {49, {FIXED(promoOperator)}},
      {50, {FIXED(promoService)}},
      {51, {FIXED(allianceTrace)}},
      {52, {FIXED(promoContent)}},
      {53, {FIXED(discountInfo)}},
      {54, {FIXED(pointAmount)}},
      {55, {FIXED(pointTrace)}},
      {56, {FIXED(pointRef)}},
      {57, {FIXED(schemeDiscount)}},
  };
  return targets;
}

// Every field far longer than its target, over a context full of a marker
// byte: each field writes only into its own targets, and texts keep their
// terminating NUL.
TEST_F(ContextTest, OverLongFieldsAreCutWithoutOverrun) {
  // The sources are 700 ASCII digits, an 801-byte GBK text with odd boundaries, and a 04-led text
  // that takes the one-area path of field 35.
  const std::string sources[] = {std::string(700, '7'), OddGbk(400), "04" + std::string(700, 'z')};
  // Pack type 5 splits field 35 over two areas, 0x21 and 0x04 fill only the second area, and 1
  // stores nothing there.
  for (unsigned char pack_type : {0x05, 0x21, 0x04, 0x01}) {
    for (const std::string& source : sources) {
      // 0 and 58 lie outside the answer and must change nothing.
      for (int n = 0; n <= 58; ++n) {
        SCOPED_TRACE("field " + std::to_string(n) + " type " + std::to_string(pack_type) + " source " +
                     source.substr(0, 3));
        // The 0xA5 marker in both structures makes any write visible; a byte rewritten with 0xA5
        // itself goes unseen.
        std::memset(&call.context, 0xA5, sizeof call.context);
        std::memset(&call.config, 0xA5, sizeof call.config);
        call.config.PACK_TYPE = pack_type;
        const TransContext before = call.context;
        const carvex::TerminalConfig config_before = call.config;

        carvex::Store998Field(call.context, call.config, n, source);

        auto it = Targets().find(n);
        const std::vector<Span> spans = it != Targets().end() ? it->second : std::vector<Span>{};
        const auto* now = reinterpret_cast<const unsigned char*>(&call.context);
        const auto* was = reinterpret_cast<const unsigned char*>(&before);
        // Every changed byte must fall inside one of the field's spans.
        for (size_t i = 0; i < sizeof call.context; ++i) {
          if (now[i] == was[i]) continue;
          bool allowed = false;
          for (const Span& s : spans) allowed |= i >= s.offset && i < s.offset + s.size;
          ASSERT_TRUE(allowed) << "byte " << i << " changed";
        }
        for (const Span& s : spans) {
          // A text span whose first byte was written must end in a NUL, however long the source.
          if (s.terminated && now[s.offset] != 0xA5) {
            EXPECT_EQ(now[s.offset + s.size - 1], 0) << s.offset;
          }
        }
        // Field 4 writes only MCHT_NAME, keeping its byte 512 NUL and MCHT_E_NAME as it was; every
        // other field leaves the config unchanged byte for byte.
        if (n == 4) {
          EXPECT_EQ(call.config.MCHT_NAME[512], '\0');
          EXPECT_EQ(std::memcmp(call.config.MCHT_E_NAME, config_before.MCHT_E_NAME, sizeof call.config.MCHT_E_NAME), 0);
        } else {
          EXPECT_EQ(std::memcmp(&call.config, &config_before, sizeof call.config), 0);
        }
      }
    }
  }
}

// Texts are cut before a character that would not fit whole.
TEST_F(ContextTest, CutsKeepWholeCharacters) {
  const std::string text = OddGbk(400);  // 801 bytes; boundaries at odd lengths
  // Every field gets the same 801-byte text, whose character boundaries fall at odd lengths.
  for (int n = 1; n <= 57; ++n) carvex::Store998Field(call.context, call.config, n, text);
  // 98 is the 3 bytes of the card organisation, one ASCII byte and one character, plus the 95 of
  // the remark: the 96-byte field less the byte of the split character.
  EXPECT_EQ(call.context.remarkLen, 98);
  // Each target keeps the longest whole-character prefix that fits. MCHT_NAME's 512 text bytes
  // give 511, transName gives 59, the odd-sized resF042 keeps all 15, and even-sized fixed fields
  // like cashierSerial keep one byte less with a NUL behind. The time in resF012 starts at byte 3,
  // where the date had to end, and its six bytes end on a boundary.
  struct {
    const char* name;
    std::string stored;
    std::string expected;
  } cases[] = {
      {"MCHT_NAME", std::string(call.config.MCHT_NAME), text.substr(0, 511)},
      {"transName", std::string(call.context.transName), text.substr(0, 59)},
      {"resF042", FIELD(resF042), text.substr(0, 15)},
      {"cashierSerial", FIELD(cashierSerial), Padded(text.substr(0, 19), 20)},
      {"remarkText", FIELD(remarkText), Padded(text.substr(0, 95), 96)},
      {"schemeDiscount", FIELD(schemeDiscount), text.substr(0, 63)},
      {"promoContent", FIELD(promoContent), Padded(text.substr(0, 59), 60)},
      {"iad", std::string(call.context.iad), text.substr(0, 63)},
      {"resF004", FIELD(resF004), Padded(text.substr(0, 11), 12)},
      {"resF013", FIELD(resF013), Padded(text.substr(0, 3), 4)},
      {"resF012", FIELD(resF012), text.substr(3, 6)},
      {"foreignFlag", FIELD(foreignFlag), Padded("a", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.stored, c.expected) << c.name;
  }
}

// A foreign organisation (VIS, MCC, MAE, JCB, DCC or AEX), or a foreign flag of 1 or 10, keeps the
// number clear in resF002. A domestic or empty organisation with flag 0 or an empty flag masks it.
// VISA counts as VIS, and VI counts as domestic.
TEST_F(ContextTest, CardNumbersAreMaskedUnlessForeign) {
  struct {
    const char* number;
    const char* org;
    const char* flag;
    const char* stored;
  } cases[] = {
      {"6222021234567890", "CUP", "0", "622202******7890"},
      {"6222021234567890", "CUP", "1", "6222021234567890"},
      {"6222021234567890", "CUP", "10", "6222021234567890"},
      {"6222021234567890", "VIS", "0", "6222021234567890"},
      {"6222021234567890", "MCC", "", "6222021234567890"},
      {"6222021234567890", "MAE", "0", "6222021234567890"},
      {"6222021234567890", "JCB", "0", "6222021234567890"},
      {"6222021234567890", "DCC", "0", "6222021234567890"},
      {"6222021234567890", "AEX", "0", "6222021234567890"},
      {"6222021234567890", "VISA", "0", "6222021234567890"},  // three characters are kept
      {"6222021234567890", "VI", "0", "622202******7890"},
      {"6222021234567890", "", "", "622202******7890"},
      {"62220212345678901234", "CUP", "0", "622202*********0123"},  // cut to 19 first
      {"12345678901", "CUP", "0", "123456*8901"},
      {"1234567890", "CUP", "0", "1234567890"},
      {"", "CUP", "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.org + " " + c.flag);
    std::remove("vekrdx.log");
    carvex::ClearTransContext(call.context);
    // All 57 fields are empty except the number, the organisation and the flag.
    std::vector<std::string> f(57);
    f[8] = c.number;
    f[21] = c.org;
    f[31] = c.flag;
    ASSERT_EQ(Store(f), 0);
    // The number is cut to 19 digits before it is stored and masked.
    const std::string received = std::string(c.number).substr(0, 19);
    EXPECT_EQ(call.context.lenF002, static_cast<int>(received.size()));
    EXPECT_STREQ(call.context.resF002, c.stored);
    EXPECT_EQ(std::string(call.context.cardno), received);

    // The text log shows the masked number, also for a foreign card.
    std::string masked = received;
    carvex::MaskCardNo(masked.data(), static_cast<int>(masked.size()));
    const std::string line = "DEBUG|gsCommdata.lenF002=[" + std::to_string(received.size()) + "],gsCommdata.resF002=[" +
                             masked + "],gsCommdata.cardno=[" + masked + "]";
    const std::vector<std::string> lines = LogTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // Above 10 digits masking changes the number, so its clear form must be absent from the whole
    // log file.
    if (received.size() > 10) {
      EXPECT_EQ(ReadFile("vekrdx.log").find(received), std::string::npos);
    }
  }
}

// An answer that ends before its foreign flag never said the card is
// foreign: the number is masked unless the card organisation is foreign.
TEST_F(ContextTest, ShortAnswersMaskDomesticCards) {
  // The answer stops after count fields, so Store returns count + 1.
  struct {
    size_t count;
    const char* org;
    const char* stored;
  } cases[] = {
      {9, "", "622202*********0123"},     {22, "CUP", "622202*********0123"}, {31, "CUP", "622202*********0123"},
      {31, "VIS", "6222021234567890123"}, {33, "CUP", "622202*********0123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + c.org);
    carvex::ClearTransContext(call.context);
    std::vector<std::string> f(c.count);
    f[8] = "6222021234567890123";
    // Fields 22 and 32 are set only when the cut answer still has them.
    if (c.count > 21) f[21] = c.org;
    if (c.count > 31) f[31] = "0";
    EXPECT_EQ(Store(f), static_cast<int>(c.count) + 1);
    EXPECT_STREQ(call.context.resF002, c.stored);
    EXPECT_STREQ(call.context.cardno, "6222021234567890123");
  }
}

// Amount fields keep 12 bytes and turn spaces into '0' without aligning: "1 2" becomes 102
// followed by NULs, 15 digits keep the first 12, and " 1234567890  " is cut to 12 bytes, giving
// 012345678900.
TEST_F(ContextTest, AmountsTurnSpacesIntoZeros) {
  struct {
    std::string field;
    std::string stored;
  } cases[] = {
      {"      123456", "000000123456"},  {"1 2", Padded("102", 12)}, {"123456789012345", "123456789012"},
      {" 1234567890  ", "012345678900"}, {"", Padded("", 12)},
  };
  struct {
    int n;
    char* target;
  } amounts[] = {{18, call.context.resF004},
                 {46, call.context.originalAmount},
                 {47, call.context.bankDiscount},
                 {48, call.context.merchantDiscount},
                 {54, call.context.pointAmount}};
  for (const auto& a : amounts) {
    for (const auto& c : cases) {
      carvex::Store998Field(call.context, call.config, a.n, c.field);
      EXPECT_EQ(std::string(a.target, 12), c.stored) << a.n << " [" << c.field << "]";
    }
  }
}

// Field 15 gives its first four bytes to resF013 and the next six to resF012. The rest is dropped,
// and any missing part stays NUL.
TEST_F(ContextTest, DateAndTimeComeFromOneField) {
  struct {
    const char* field;
    std::string date;
    std::string time;
  } cases[] = {
      {"0821101348", "0821", "101348"},       {"08211013489999", "0821", "101348"}, {"0821", "0821", Padded("", 6)},
      {"08", Padded("08", 4), Padded("", 6)}, {"", Padded("", 4), Padded("", 6)},
  };
  for (const auto& c : cases) {
    carvex::Store998Field(call.context, call.config, 15, c.field);
    EXPECT_EQ(FIELD(resF013), c.date) << c.field;
    EXPECT_EQ(FIELD(resF012), c.time) << c.field;
  }
}

// remarkLen is the stored card organisation's length plus the stored remark's length. The log line
// shows the remark as sent, with that sum: 3 plus 96 for the 120-byte remark.
TEST_F(ContextTest, RemarkLengthCountsTheCardOrganisation) {
  const std::string long_remark(120, 'r');
  struct {
    std::string remark;
    int length;
    std::string stored;
  } cases[] = {
      {"abc", 6, "abc"},
      {"", 3, ""},
      {long_remark, 99, long_remark.substr(0, 96)},
  };
  for (const auto& c : cases) {
    carvex::ClearTransContext(call.context);
    std::remove("vekrdx.log");
    // Field 22 comes first because field 34 adds to the length it leaves.
    carvex::Store998Field(call.context, call.config, 22, "CUP");
    EXPECT_EQ(call.context.remarkLen, 3);
    carvex::Store998Field(call.context, call.config, 34, c.remark);
    EXPECT_EQ(call.context.remarkLen, c.length);
    EXPECT_EQ(FIELD(remarkText), Padded(c.stored, 96));
    EXPECT_EQ(FIELD(cardOrg), "CUP");
    EXPECT_EQ(LogTexts(),
              std::vector<std::string>{"DEBUG|备注信息[" + c.remark + "][" + std::to_string(c.length) + "]"});
  }
}

// Pack types 0x04 and 0x21 put up to 119 bytes in industry2 only. Type 5 sends a 04- or 08-led
// field whole into industry1, up to 128 bytes, and otherwise splits the field into 120 plus 119
// bytes. Types 1 and 0x20 store nothing.
TEST_F(ContextTest, IndustryDataFollowsThePackType) {
  std::string plain;
  for (int i = 0; i < 300; ++i) plain += static_cast<char>('A' + i % 26);
  // The digits 1 and 2 keep plain from starting with 04 or 08, so type 5 splits it.
  plain[0] = '1';
  plain[1] = '2';
  const std::string short04 = "04" + plain.substr(2);
  const std::string odd = OddGbk(150);  // 301 bytes
  struct {
    int pack_type;
    std::string field;
    std::string area1;
    std::string area2;
  } cases[] = {
      {0x04, plain, "", plain.substr(0, 119)},
      {0x21, plain, "", plain.substr(0, 119)},
      {0x05, short04, short04.substr(0, 128), ""},
      {0x05, "08" + plain.substr(2), ("08" + plain.substr(2)).substr(0, 128), ""},
      {0x05, plain, plain.substr(0, 120), plain.substr(120, 119)},
      {0x05, "12ab", "12ab", ""},
      // The second part starts where the first one had to end.
      {0x05, odd, odd.substr(0, 119), odd.substr(119, 118)},
      {0x01, plain, "", ""},
      {0x20, plain, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pack_type) + " " + c.field.substr(0, 4));
    carvex::ClearTransContext(call.context);
    call.config.PACK_TYPE = static_cast<unsigned char>(c.pack_type);
    carvex::Store998Field(call.context, call.config, 35, c.field);
    EXPECT_EQ(FIELD(industry1), Padded(c.area1, 129));
    EXPECT_EQ(FIELD(industry2), Padded(c.area2, 120));
  }
}

// The stored serial is cut to the 20-byte field, and the log shows the length stored, not the
// length sent.
TEST_F(ContextTest, CashierSerialIsLoggedWithItsLength) {
  struct {
    std::string field;
    std::string stored;
    std::string log;
  } cases[] = {
      {"CS" + std::string(23, '9'), "CS" + std::string(18, '9'),
       "DEBUG|收银流水号[20][CS" + std::string(18, '9') + "]"},
      {"CS1", Padded("CS1", 20), "DEBUG|收银流水号[3][CS1]"},
  };
  for (const auto& c : cases) {
    std::remove("vekrdx.log");
    carvex::Store998Field(call.context, call.config, 38, c.field);
    EXPECT_EQ(FIELD(cashierSerial), c.stored) << c.field;
    EXPECT_EQ(LogTexts(), std::vector<std::string>{c.log}) << c.field;
  }
}

// A field counts only up to its first NUL: 16 digits here, and 1234 NUL-padded to 15 bytes below.
TEST_F(ContextTest, FieldsAreTextUpToTheirFirstNul) {
  carvex::Store998Field(call.context, call.config, 9,
                        std::string("6222021234567890\0"
                                    "999",
                                    20));
  EXPECT_EQ(call.context.lenF002, 16);
  EXPECT_EQ(std::string(call.context.cardno), "6222021234567890");
  carvex::Store998Field(call.context, call.config, 2,
                        std::string("1234\0"
                                    "5678",
                                    9));
  EXPECT_EQ(FIELD(resF042), Padded("1234", 15));
}

// The till id goes left-aligned and NUL-padded into the first 15 bytes of resF999, and the 15-byte
// operator fills the second half. The log line shows the till id right-aligned to 15 characters.
TEST_F(ContextTest, RecordFieldsGoIntoTheContext) {
  records::TransRecord record{};
  std::strcpy(record.posid, "POS1");
  std::strcpy(record.operid, "123456789012345");
  std::strcpy(record.slip_extra, "EXTRA1");
  std::strcpy(record.old_reference, "123456789012");
  carvex::CopyRecordToContext(record, call.context);
  EXPECT_EQ(FIELD(resF999), Padded("POS1", 15) + "123456789012345");
  EXPECT_EQ(FIELD(slipExtra), Padded("EXTRA1", 32));
  EXPECT_STREQ(call.context.oldReference, "123456789012");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"DEBUG|resF999[           POS1][123456789012345]"});
}

class FillTest : public ContextTest {
 protected:
  // cardbank.ini names only the issuer 0103, so the acquirer 0102 falls back to its stored code
  // 01020000. resF039 is set by hand because the answer does not fill it. record_ is then zeroed,
  // keeping only what a caller sets before a fill, and the log is removed so that LogTexts shows
  // the fill alone.
  void SetUp() override {
    ContextTest::SetUp();
    WriteFile("cardbank.ini", "[CARDBANK]\n0103=工商银行\n");
    ASSERT_EQ(Store(AllFields()), 0);
    std::memcpy(call.context.resF039, "00", 2);
    std::strcpy(record_.posid, "POS1");
    std::strcpy(record_.slip_extra, "EXTRA1");
    carvex::CopyRecordToContext(record_, call.context);
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.tratype, "001");
    std::strcpy(record_.resp_chin, "交易成功");
    std::remove("vekrdx.log");
  }

  // The fields both fills set, for the context of AllFields.
  void ExpectCommonFields() {
    // bank_code and acq_code are the first four bytes of the issuer and acquirer codes, and amount
    // comes from resF004.
    const RecordCase cases[] = {
        {"tratype", record_.tratype, "001"},           {"amount", record_.amount, "000000010000"},
        {"bank_code", record_.bank_code, "0103"},      {"bank_name", record_.bank_name, "工商银行"},
        {"acq_code", record_.acq_code, "0102"},        {"acq_name", record_.acq_name, "01020000"},
        {"mer_id", record_.mer_id, "898440154990001"}, {"ter_id", record_.ter_id, "12345678"},
        {"batch_no", record_.batch_no, "000123"},      {"trace_no", record_.trace_no, "000456"},
        {"refdata", record_.refdata, "123456789012"},  {"txndate", record_.txndate, "0821"},
        {"txntime", record_.txntime, "101348"},        {"settle_date", record_.settle_date, "0822"},
        {"authcode", record_.authcode, "AB1234"},      {"expiry", record_.expiry, "2612"},
        {"slip_extra", record_.slip_extra, "EXTRA1"},
    };
    ExpectRecord(cases);
    // card_no is the masked number space-padded to 19 bytes, with a NUL at index 19.
    EXPECT_EQ(std::string(record_.card_no, 20), std::string("622202******7890   ") + '\0');
  }

  // A record field and the text it holds.
  struct RecordCase {
    const char* name;
    const char* stored;
    const char* expected;
  };
  // Taking the array by reference keeps its length, so no count is passed.
  template <size_t N>
  static void ExpectRecord(const RecordCase (&cases)[N]) {
    for (const RecordCase& c : cases) EXPECT_STREQ(c.stored, c.expected) << c.name;
  }

  records::TransRecord record_{};
};

TEST_F(FillTest, ApprovedRecord) {
  // resp_code comes from resF039, Y_amount from the original amount, YH_amount from the merchant
  // discount rather than the bank one, and mcht_name from the config; resp_chin keeps what was
  // set.
  carvex::FillApprovedResult(call.context, call.config, &record_);
  ExpectCommonFields();
  const RecordCase cases[] = {
      {"resp_code", record_.resp_code, "00"},         {"resp_chin", record_.resp_chin, "交易成功"},
      {"Y_amount", record_.Y_amount, "000000020000"}, {"YH_amount", record_.YH_amount, "000000001000"},
      {"done_flag", record_.done_flag, "01"},         {"mcht_name", record_.mcht_name, "测试商户"},
  };
  ExpectRecord(cases);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "DEBUG|实际扣款金额gsFilein.amount=[000000010000]",
                            "DEBUG|原交易金额gsFilein.Y_amount=[000000020000]",
                            "DEBUG|优惠金额gsFilein.YH_amount=[000000001000]",
                            "DEBUG|F39=[00],F04[000000010000]",
                        }));
}

// The confirmed fill keeps resp_code and resp_chin as set and leaves the approval-only fields as
// SetUp zeroed them.
TEST_F(FillTest, ConfirmedRecordLeavesTheApprovalFieldsEmpty) {
  std::strcpy(record_.resp_code, "00");
  record_.resp_chin[0] = '\0';
  carvex::FillConfirmedResult(call.context, &record_);
  ExpectCommonFields();
  EXPECT_STREQ(record_.resp_code, "00");
  for (const char* empty :
       {record_.resp_chin, record_.Y_amount, record_.YH_amount, record_.done_flag, record_.mcht_name}) {
    EXPECT_STREQ(empty, "");
  }
}

TEST_F(FillTest, EmptyContextGivesZeroAmountsAndBlankCodes) {
  // After clearing, the amounts read as twelve zeros, the codes as spaces at their widths and
  // card_no as 19 spaces, while mer_id and resp_code stay empty.
  carvex::ClearTransContext(call.context);
  std::strcpy(call.config.MCHT_NAME, OddGbk(40).c_str());  // 81 bytes
  carvex::FillApprovedResult(call.context, call.config, &record_);
  const std::string mcht_name = OddGbk(29);  // 59 bytes, not half a character
  const RecordCase cases[] = {
      {"amount", record_.amount, "000000000000"},
      {"Y_amount", record_.Y_amount, "000000000000"},
      {"YH_amount", record_.YH_amount, "000000000000"},
      {"bank_code", record_.bank_code, "    "},
      {"bank_name", record_.bank_name, "        "},
      {"acq_name", record_.acq_name, "        "},
      {"batch_no", record_.batch_no, "      "},
      {"refdata", record_.refdata, "            "},
      {"mer_id", record_.mer_id, ""},
      {"resp_code", record_.resp_code, ""},
      {"card_no", record_.card_no, "                   "},
      {"done_flag", record_.done_flag, "01"},
      {"mcht_name", record_.mcht_name, mcht_name.c_str()},
  };
  ExpectRecord(cases);

  // A card number length out of range never reaches past the field.
  std::strcpy(call.context.resF002, "6222021234567890123");
  // A length above 19 copies 19 digits, and a negative one copies none, leaving 19 spaces; index
  // 19 stays NUL either way.
  for (int32_t len : {50, -3, 19}) {
    call.context.lenF002 = len;
    carvex::FillConfirmedResult(call.context, &record_);
    EXPECT_EQ(record_.card_no[19], '\0') << len;
    EXPECT_EQ(std::string(record_.card_no), len < 0 ? std::string(19, ' ') : "6222021234567890123") << len;
  }
}

}  // namespace
