// allgate's own stops, with a stand-in engine in a kit folder: a fault
// that throws out of the engine, the pos.ini dates of the automatic
// settlement, and a folder that cannot be made current.
#include <cstring>
#include <memory>
#include <string>

#include <allgate.h>
#include <gtest/gtest.h>

#include "allgate/allinone.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "records/bank_records.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

records::BankRequest Request(const char* trans) {
  records::BankRequest q;
  std::memset(&q, ' ', sizeof q);
  std::memcpy(q.trans, trans, 3);
  std::memcpy(q.amount, "000000012345", 12);
  std::memcpy(q.lrc, "L7x", 3);
  return q;
}

std::string Code(const std::string& r) { return r.substr(0, 2); }
std::string Text(const std::string& r) {
  std::string t = r.substr(44, 40);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

class AllgateBarrierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    till_cwd_ = std::make_unique<testutil::ScopedCwd>(till_.path());
    WriteFile(kit_.File(VEK_ALLGATE_NAME), ReadFile(VEK_ALLGATE_FILE));
    WriteFile(kit_.File(VEK_CARVEX_NAME), ReadFile(VEK_ENGINE_DOUBLE_FILE));
    WriteFile(kit_.File("transtype.ini"), ReadFile(std::string(VEK_CONFIG_DIR) + "/transtype.ini"));
    lib_ = platform::OpenLibrary(kit_.File(VEK_ALLGATE_NAME));
    ASSERT_NE(lib_, nullptr);
    allinone_ = reinterpret_cast<AllinOneFn>(platform::FindSymbol(lib_, "AllinOne"));
    ASSERT_NE(allinone_, nullptr);
  }
  void TearDown() override { platform::CloseLibrary(lib_); }

  // One call; what holds for every call is checked here: result 0, the
  // caller's directory current again, lrc back, no NUL.
  std::string Call(const char* trans) {
    records::BankRequest q = Request(trans);
    char response[sizeof(records::BankResponse)];
    std::memset(response, 0x7f, sizeof response);
    EXPECT_EQ(allinone_(reinterpret_cast<const char*>(&q), response), 0);
    std::string r(response, sizeof response);
    EXPECT_EQ(platform::CurrentDirectory(), till_.path());
    EXPECT_EQ(r.substr(145, 3), "L7x");
    EXPECT_EQ(r.find('\0'), std::string::npos);
    return r;
  }

  std::string EngineCalls() const { return ReadFile(kit_.File("engine-double.log")); }
  std::string Log() const { return ReadFile(kit_.File("vekrdx.log")); }

  testutil::ScopedTempDir till_;
  testutil::ScopedTempDir kit_;
  std::unique_ptr<testutil::ScopedCwd> till_cwd_;
  void* lib_ = nullptr;
  AllinOneFn allinone_ = nullptr;
};

// An engine that throws, in the automatic settlement or in the sale: the
// till is told to check the last transaction (the engine may have had the
// payment approved), and the next call is a call like any other (not
// refused as one still running).
TEST_F(AllgateBarrierTest, ThrowingEngineAsksToCheckTheLastTransaction) {
#if defined(_WIN32) && !defined(_WIN64)
  // 32-bit mingw: an exception cannot cross from one module's unwinder to
  // another's (see the host link's tests); the barrier is not reachable.
  GTEST_SKIP() << "exceptions do not cross modules on 32-bit mingw";
#endif
  WriteFile(kit_.File("engine-double.ctl"), "throw\n");
  const struct {
    const char* autologin;
    const char* engine_calls;
  } cases[] = {{"0", "000\n"}, {"1", "006\n"}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string("autologin=") + c.autologin);
    WriteFile(kit_.File("pos.ini"), std::string("[TERMINF]\r\nautologin=") + c.autologin + "\r\n");
    platform::RemoveFile(kit_.File("engine-double.log"));
    for (int call = 0; call < 2; ++call) {
      std::string r = Call("000");
      EXPECT_EQ(Code(r), "Y5");
      EXPECT_EQ(Text(r), "请重打上笔交易结果,确定交易是否成功!");
    }
    EXPECT_EQ(EngineCalls(), std::string(c.engine_calls) + c.engine_calls);
    EXPECT_NE(Log().find("交易异常终止"), std::string::npos);
  }
}

// SettleDate missing from TERMINF, the last section: the first call
// settles and records the date, the second settles no more. Where the
// date cannot be written, that is said at ERROR.
TEST_F(AllgateBarrierTest, SettlementDateIsKeptInTheLastSection) {
  WriteFile(kit_.File("pos.ini"), "[TERMINF]\r\nautologin=1\r\nLoginDate=20000101\r\ngbIssignon=1\r\n");
  Call("000");
  Call("000");
  EXPECT_EQ(EngineCalls(), "006\n005\n000\n000\n");
  EXPECT_NE(ReadFile(kit_.File("pos.ini")).find("\r\nSettleDate="), std::string::npos);
  EXPECT_EQ(Log().find("写入SettleDate失败"), std::string::npos);

  // Too much follows TERMINF for the key to be inserted.
  WriteFile(kit_.File("pos.ini"), "[TERMINF]\r\nautologin=1\r\n[TILL]\r\nX=" + std::string(9000, 'x') + "\r\n");
  Call("000");
  EXPECT_NE(Log().find("写入SettleDate失败[-3]"), std::string::npos) << Log();
}

// A folder that cannot be made current: the call is refused before
// anything is read or loaded, and the caller's folder stays current.
TEST(AllgateFolder, FolderThatCannotBeEnteredRefusesTheCall) {
  testutil::ScopedTempDir till;
  testutil::ScopedCwd in_till(till.path());
  WriteFile(till.File("pos.ini"), "[TERMINF]\r\nLOG_LEVEL=6\r\nDLOG_LEVEL=6\r\n");
  const std::string gone = platform::JoinPath(till.File("gone"), "allgate.so");
  records::BankRequest q = Request("000");
  char response[sizeof(records::BankResponse)];
  allgate::RunAllinOne(gone, reinterpret_cast<const char*>(&q), response);
  std::string r(response, sizeof response);
  EXPECT_EQ(Code(r), "ER");
  EXPECT_EQ(Text(r), "设置工作路径失败");
  EXPECT_EQ(r.substr(145, 3), "L7x");
  EXPECT_EQ(platform::CurrentDirectory(), till.path());
  std::string log = ReadFile(till.File("vekrdx.log"));
  EXPECT_NE(log.find("设置工作路径失败"), std::string::npos);
  // Nothing of the call ran from the caller's folder.
  EXPECT_EQ(log.find("begin AllinOne"), std::string::npos) << log;
  EXPECT_EQ(log.find("dll路径"), std::string::npos) << log;
}

}  // namespace
