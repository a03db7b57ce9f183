/*
 * Checks how the engine frames a host message from a pad body and a configured TPDU, and how it
 * appends fixed 288-byte records to the tradelog journal. The tests share one global CallState.
 * The journal tests clear its context and run in a temporary folder made current, so the file they
 * read is the one just written.
 */
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/host_call.h"
#include "carvex/journal.h"
#include "testutil.h"

namespace {

// The call state the functions under test read and write.
carvex::CallState call;

using carvex::BuildHostMessage;

// Wraps n raw bytes, zero bytes included, in a string so gtest can compare them.
std::string Msg(const uint8_t* buf, int n) {
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Each case checks the frame: two length bytes, then five header bytes taken from the TPDU or the
// body, then the rest of the body. "6000030000" packs two hex characters per byte to 60 00 03 00
// 00. An all-zero TPDU keeps the body's own five bytes, and so does a body that opens with five
// spaces.
TEST(HostMessage, TpduRule) {
  struct {
    const char* name;
    std::string body;
    const char* tpdu;
    std::string expected_start;  // the first five message bytes
  } cases[] = {
      {"configured TPDU replaces the header", std::string("\x60\x00\x00\x00\x00rest", 9), "6000030000",
       std::string("\x60\x00\x03\x00\x00", 5)},
      {"all zeros keeps the pad's header", std::string("\x60\x00\x00\x00\x00rest", 9), "0000000000",
       std::string("\x60\x00\x00\x00\x00", 5)},
      {"five spaces stay", "     rest", "6000030000", "     "},
      {"letters in both cases", std::string("\x00\x00\x00\x00\x00r", 6), "aBcDeF0123",
       std::string("\xab\xcd\xef\x01\x23", 5)},
      // ' ' and '/' lie below '0': " 0" packs to 00 and "/3" to 03.
      {"characters below '0' give 0", std::string("\x11\x11\x11\x11\x11r", 6), "60 0/30000",
       std::string("\x60\x00\x03\x00\x00", 5)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buf[carvex::kHostBufferSize];
    int n =
        BuildHostMessage(reinterpret_cast<const uint8_t*>(c.body.data()), static_cast<int>(c.body.size()), c.tpdu, buf);
    ASSERT_EQ(n, static_cast<int>(c.body.size()) + 2);
    // These bodies are under 256 bytes, so the high length byte is 0 and the low one is the body
    // size, 9 or 6.
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], c.body.size());
    EXPECT_EQ(testutil::Hex(Msg(buf + 2, 5)), testutil::Hex(c.expected_start));
    // After the five header bytes, the body follows from its sixth byte on.
    EXPECT_EQ(Msg(buf + 7, n - 7), c.body.substr(5));
  }
  // The body is copied byte for byte, zero bytes included, and must fit.
  std::string zeros(4000, '\0');
  uint8_t buf[carvex::kHostBufferSize];
  EXPECT_EQ(BuildHostMessage(reinterpret_cast<const uint8_t*>(zeros.data()), 4000, "0000000000", buf), 4002);
  // 4000 is 0x0FA0, written high byte first.
  EXPECT_EQ(buf[0], 0x0F);
  EXPECT_EQ(buf[1], 0xA0);
  // 4095 body bytes plus two length bytes do not fit the buffer, so -1 comes back.
  EXPECT_EQ(BuildHostMessage(reinterpret_cast<const uint8_t*>(zeros.data()), 4095, "0000000000", buf), -1);
}

// Appends three records and checks the first against fixed offsets. The second must equal it byte
// for byte, so each append writes one whole record.
TEST(Journal, RecordLayoutAndAppending) {
  testutil::ScopedTempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  carvex::ClearTransContext(call.context);
  carvex::TransContext& c = call.context;
  std::memcpy(c.resF999, "POS000000000001OPER00000000001", 30);
  std::memcpy(c.cashierSerial, "CASHIER-SERIAL-00001", 20);
  c.lenF002 = 16;
  std::memcpy(c.resF002, "6222021234567890", 16);
  std::memcpy(c.resF004, "000000012345", 12);
  std::memcpy(c.resF011, "000123", 6);
  std::memcpy(c.resF037, "123456789012", 12);
  std::memcpy(c.resF042, "898000000000001", 15);
  std::memcpy(c.issuerCode, "01020000", 8);
  std::memcpy(c.batchPrefix, "  000001", 8);
  std::memcpy(c.slipExtra, "EXTRA1", 6);
  std::memcpy(c.cardOrg, "CUP", 3);
  c.foreignFlag[0] = '0';
  std::strcpy(c.transName, "消费");

  for (int i = 0; i < 3; ++i) ASSERT_EQ(carvex::WriteTradeLog(call.context), 0);
  std::string file = testutil::ReadFile("tradelog");
  ASSERT_EQ(file.size(), 864u);
  std::string r = file.substr(0, 288);
  EXPECT_EQ(r.substr(0, 30), "POS000000000001OPER00000000001");
  EXPECT_EQ(r.substr(30, 20), "CASHIER-SERIAL-00001");
  EXPECT_EQ(r.substr(50, 2), "  ");
  // lenF002 = 16 shows up as the byte 0x10 at offset 56.
  EXPECT_EQ(r.substr(52, 8), std::string("\0\0\0\0\x10\0\0\0", 8));
  // The 16-digit card number is padded with spaces to 20 bytes.
  EXPECT_EQ(r.substr(60, 20), "6222021234567890    ");
  EXPECT_EQ(r.substr(80, 12), "000000012345");
  EXPECT_EQ(r.substr(92, 6), "000123");
  EXPECT_EQ(r.substr(98, 6), std::string(6, '\0'));  // not filled: zero bytes
  EXPECT_EQ(r.substr(116, 12), "123456789012");
  EXPECT_EQ(r.substr(144, 15), "898000000000001");
  EXPECT_EQ(r.substr(159, 8), "01020000");
  EXPECT_EQ(r.substr(175, 9), std::string(9, '\0'));
  EXPECT_EQ(r.substr(184, 8), "  000001");
  EXPECT_EQ(r.substr(195, 6), "EXTRA1");
  EXPECT_EQ(r.substr(201, 23), std::string(23, '\0'));
  EXPECT_EQ(r.substr(224, 3), "CUP");
  EXPECT_EQ(r[227], '0');
  EXPECT_EQ(r.substr(228, 4), "消费");
  EXPECT_EQ(r.substr(232, 56), std::string(56, '\0'));
  EXPECT_EQ(file.substr(288, 288), r);
}

// Opening a directory for appending fails, and WriteTradeLog reports that as -1.
TEST(Journal, UnwritableJournalIsReported) {
  testutil::ScopedTempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  // A folder where the file should be: it cannot be opened for appending.
  std::filesystem::create_directory("tradelog");
  EXPECT_EQ(carvex::WriteTradeLog(call.context), -1);
}

}  // namespace
