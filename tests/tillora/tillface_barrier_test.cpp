// The bank library's exports when something below them throws: the call
// fails with an outcome to check (Y5: the payment may have gone through
// before the fault), and the process lives.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynlib.h"
#include "records/bank_records.h"
#include "records/trans_block.h"
#include "testutil.h"
#include "tillface/tillface.h"

namespace {

TEST(TillfaceBarrierTest, ExceptionFromBelowEndsAsFailure) {
  testutil::ScopedTempDir dir;
  testutil::WriteFile(dir.File(VEK_TILLFACE_NAME), testutil::ReadFile(VEK_TILLFACE_FILE));
  testutil::WriteFile(dir.File(VEK_ALLGATE_NAME), testutil::ReadFile(VEK_THROWING_ALLGATE_FILE));
  void* lib = platform::OpenLibrary(dir.File(VEK_TILLFACE_NAME));
  ASSERT_NE(lib, nullptr);
  auto bankall = reinterpret_cast<BankallFn>(platform::FindSymbol(lib, "bankall"));
  auto banktrans = reinterpret_cast<BanktransFn>(platform::FindSymbol(lib, "banktrans"));
  ASSERT_NE(bankall, nullptr);
  ASSERT_NE(banktrans, nullptr);

  records::BankRequest q;
  std::memset(&q, ' ', sizeof q);
  std::memcpy(q.trans, "000", 3);
  std::memcpy(q.amount, "000000001234", 12);
  std::memcpy(q.lrc, "L7x", 3);
  std::string resp(sizeof(records::BankResponse), '\0');
  EXPECT_EQ(bankall(reinterpret_cast<const char*>(&q), resp.data()), -1);
  EXPECT_EQ(resp.substr(0, 2), "Y5");
  EXPECT_EQ(resp.substr(145, 3), "L7x");

  records::TransBlock b{};
  std::strcpy(b.amount, "000000001234");
  std::strcpy(b.oper, "001");
  std::strcpy(b.till, "00000");
  std::strcpy(b.resp_code, "ZB");
  EXPECT_EQ(banktrans("", reinterpret_cast<unsigned char*>(&b)), -1);
  EXPECT_STREQ(b.resp_code, "Y5");
  EXPECT_STRNE(b.resp_text, "");
  platform::CloseLibrary(lib);
}

}  // namespace
