// The reference bank library: what banktrans makes of a TransBlock, what it
// puts back, and both exports without an allgate beside them.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/dynlib.h"
#include "testutil.h"
#include "tillface/forward.h"
#include "tillface/tillface.h"

namespace tillface {
namespace {

using records::BankRequest;
using records::BankResponse;
using records::TransBlock;

// A block of transaction type 2 with every input field set. It is zeroed first, so every string
// ends in a NUL and unset bytes are zero; each refusal case spoils one field of it.
records::TransBlock Block() {
  records::TransBlock b;
  std::memset(&b, 0, sizeof b);
  records::SetTransType(&b, 2);
  std::strcpy(b.amount, "000000001234");
  std::strcpy(b.oper, "OPERATOR12345");
  std::strcpy(b.till, "00000");
  std::strcpy(b.old_voucher, "000123");
  std::strcpy(b.old_date, "1230");
  std::strcpy(b.old_reference, "123456789012");
  std::strcpy(b.resp_code, "ZB");
  std::strcpy(b.lumo_code, "88");
  return b;
}

TEST(TillfaceTest, BlockToRequest) {
  records::BankRequest q;
  std::string why;
  ASSERT_TRUE(BlockToRequest(Block(), 2026, &q, &why));
  // The request is compared byte for byte. The till is padded with blanks to eight characters, the
  // operator is cut to eight, and the year passed in goes before the old date (2026 and 1230 give
  // 20261230).
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&q), sizeof q),
            "00000   OPERATOR002000000001234202612301234567890120001230008"
            "8" +
                std::string(48, ' '));

  // Empty fields: a sign-on.
  records::TransBlock b;
  std::memset(&b, 0, sizeof b);
  records::SetTransType(&b, 5);
  ASSERT_TRUE(BlockToRequest(b, 2026, &q, &why));
  EXPECT_EQ(std::string(q.trans, 3), "005");
  EXPECT_EQ(std::string(q.amount, 12), "000000000000");
  // Empty date and trace fields become blanks, while the empty amount becomes twelve zeros.
  EXPECT_EQ(std::string(q.old_date, 8), "        ");
  EXPECT_EQ(std::string(q.old_trace, 6), "      ");

  // Each case spoils one field of a sound block and names the reason BlockToRequest must give.
  // Non-digit and out-of-range cases share one reason; fields without a NUL inside their size
  // share the other.
  const struct {
    const char* name;
    void (*spoil)(records::TransBlock*);
    const char* why;
  } bad[] = {
      {"letters in the amount", [](records::TransBlock* x) { std::strcpy(x->amount, "0000000012AB"); }, "交易数据无效"},
      {"amount without its NUL", [](records::TransBlock* x) { std::memset(x->amount, '1', 13); }, "交易数据超长"},
      {"operator without its NUL", [](records::TransBlock* x) { std::memset(x->oper, 'A', 16); }, "交易数据超长"},
      {"voucher not digits", [](records::TransBlock* x) { std::strcpy(x->old_voucher, "12 456"); }, "交易数据无效"},
      {"date not digits", [](records::TransBlock* x) { std::strcpy(x->old_date, "12-3"); }, "交易数据无效"},
      {"code above 999", [](records::TransBlock* x) { records::SetTransType(x, 1000); }, "交易数据无效"},
      {"negative code", [](records::TransBlock* x) { records::SetTransType(x, -1); }, "交易数据无效"},
      {"service code over 50", [](records::TransBlock* x) { std::memset(x->lumo_code, '9', 60); }, "交易数据超长"},
  };
  for (const auto& c : bad) {
    records::TransBlock x = Block();
    c.spoil(&x);
    EXPECT_FALSE(BlockToRequest(x, 2026, &q, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
}

TEST(TillfaceTest, ResponseToBlock) {
  records::BankResponse r;
  // The response is blank-filled first and put copies no NUL, so every field keeps its blank
  // padding as a bank library would leave it.
  std::memset(&r, ' ', sizeof r);
  auto put = [](char* f, const char* v) { std::memcpy(f, v, std::strlen(v)); };
  put(r.resp_code, "00");
  put(r.bank_code, "0102");
  put(r.card_no, "622202******1234");
  put(r.trace_no, "000042");
  put(r.amount, "000000001234");
  put(r.resp_chin, "交易成功");
  put(r.mer_id, "898000000000001");
  put(r.ter_id, "12345678");
  put(r.batch_no, "000001");
  put(r.txndate, "1212");
  put(r.txntime, "163000");
  put(r.refdata, "123456789012");
  put(r.authcode, "A1B2C3");
  put(r.settle_date, "1213");
  put(r.Y_amount, "000000001234");
  put(r.YH_amount, "000000000000");
  records::TransBlock b = Block();
  ResponseToBlock(r, &b);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&b);
  // Offsets are raw byte positions in the block, read as C strings, so ResponseToBlock must also
  // end every field it fills with a NUL.
  const struct {
    size_t offset;
    const char* text;
  } fields[] = {
      {74, "00"},        {77, "622202******1234"}, {97, "0102"},          {102, "898000000000001"},
      {118, "12345678"}, {127, "000001"},          {134, "000042"},       {141, "123456789012"},
      {154, "1212"},     {159, "163000"},          {166, "1213"},         {171, "A1B2C3"},
      {178, "交易成功"}, {320, "000000001234"},    {371, "000000000000"}, {4, "000000001234"},
  };
  for (const auto& f : fields) {
    EXPECT_STREQ(reinterpret_cast<const char*>(p + f.offset), f.text) << f.offset;
  }
  EXPECT_STREQ(b.old_reference, "123456789012");  // inputs stay
}

TEST(TillfaceTest, ExportsWithoutAllgate) {
  testutil::ScopedTempDir dir;
  // The library is copied into an empty folder and loaded from there, so no allgate lies beside
  // it.
  testutil::WriteFile(dir.File(VEK_TILLFACE_NAME), testutil::ReadFile(VEK_TILLFACE_FILE));
  void* lib = platform::OpenLibrary(dir.File(VEK_TILLFACE_NAME));
  ASSERT_NE(lib, nullptr);
  auto bankall = reinterpret_cast<BankallFn>(platform::FindSymbol(lib, "bankall"));
  auto banktrans = reinterpret_cast<BanktransFn>(platform::FindSymbol(lib, "banktrans"));
  ASSERT_NE(bankall, nullptr);
  ASSERT_NE(banktrans, nullptr);

  records::BankRequest q;
  // The request is all blanks except a distinct value in lrc, which bankall must copy to offset
  // 145 of its error response.
  std::memset(&q, ' ', sizeof q);
  std::memcpy(q.lrc, "L7x", 3);
  std::string resp(sizeof(records::BankResponse), '\0');
  EXPECT_EQ(bankall(reinterpret_cast<const char*>(&q), resp.data()), -1);
  EXPECT_EQ(resp.substr(0, 2), "ER");
  EXPECT_EQ(resp.substr(44, 15), "加载allgate失败");
  EXPECT_EQ(resp.substr(145, 3), "L7x");

  // A refused block never reaches allgate: the call completes with ER.
  records::TransBlock b = Block();
  std::strcpy(b.amount, "12.34");
  // The return values tell the two failures apart: 0 for a block refused before anything loads, -1
  // when allgate cannot be loaded.
  EXPECT_EQ(banktrans("", reinterpret_cast<unsigned char*>(&b)), 0);
  EXPECT_STREQ(b.resp_code, "ER");
  EXPECT_STREQ(b.resp_text, "交易数据无效");
  // A sound one finds no allgate.
  b = Block();
  EXPECT_EQ(banktrans("", reinterpret_cast<unsigned char*>(&b)), -1);
  EXPECT_STREQ(b.resp_code, "ER");
  EXPECT_STREQ(b.resp_text, "加载allgate失败");
  platform::CloseLibrary(lib);
}

}  // namespace
}  // namespace tillface
