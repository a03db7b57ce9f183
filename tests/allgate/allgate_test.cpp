// AllinOne of the real allgate library, loaded from a kit folder that holds
// the engine, the host link and the sample configuration, as till software
// loads it; against the PIN pad simulator on a pseudo-terminal and the host
// simulator on loopback. The caller's current directory is another folder,
// which must be current again after every call. The ports come from
// tests/engine/ports_posix.cpp or ports_win32.cpp.
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <allgate.h>
#include <gtest/gtest.h>

#include "records/bank_records.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "ports.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using records::BankRequest;
using records::BankResponse;
using testkit::Today;
using testutil::ReadFile;
using testutil::WriteFile;

// A request with every field blank but the code, the amount and lrc.
records::BankRequest Request(const char* trans, const char* amount = "000000012345") {
  records::BankRequest q;
  std::memset(&q, ' ', sizeof q);
  std::memcpy(q.posid, "POS01   ", 8);
  std::memcpy(q.operid, "001     ", 8);
  std::memcpy(q.trans, trans, std::min<size_t>(3, std::strlen(trans)));
  std::memcpy(q.amount, amount, std::min<size_t>(12, std::strlen(amount)));
  std::memcpy(q.lrc, "L7x", 3);
  return q;
}

// Response fields by name, for readable failures.
std::string Code(const std::string& r) { return r.substr(0, 2); }
std::string Text(const std::string& r) {
  std::string t = r.substr(44, 40);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

class AllgateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    till_cwd_ = std::make_unique<testutil::ScopedCwd>(till_.path());
    {
      testutil::ScopedCwd in_kit(kit_.path());
      std::string why_not;
      if (!testkit::PreparePorts(kit_.path(), &why_not)) GTEST_SKIP() << why_not;
    }
    WriteFile(kit_.File(VEK_ALLGATE_NAME), ReadFile(VEK_ALLGATE_FILE));
    WriteFile(kit_.File(VEK_CARVEX_NAME), ReadFile(VEK_CARVEX_FILE));
    WriteFile(kit_.File(VEK_HOSTLINK_NAME), ReadFile(VEK_HOSTLINK_FILE));
    // The sample configuration as it ships, but for pos.ini.
    for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini"}) {
      std::string bytes = ReadFile(std::string(VEK_CONFIG_DIR) + "/" + f);
      ASSERT_FALSE(bytes.empty()) << f;
      WriteFile(kit_.File(f), bytes);
    }
    WritePos({});
    lib_ = platform::OpenLibrary(kit_.File(VEK_ALLGATE_NAME));
    ASSERT_NE(lib_, nullptr);
    allinone_ = reinterpret_cast<AllinOneFn>(platform::FindSymbol(lib_, "AllinOne"));
    ASSERT_NE(allinone_, nullptr);
  }
  void TearDown() override {
    pad_.Stop();
    host_.Stop();
    platform::CloseLibrary(lib_);
  }

  // pos.ini with the test's usual settings; `extra` lines replace keys,
  // "-KEY" drops one. A section follows TERMINF, so keys can be added.
  void WritePos(const std::vector<std::string>& extra) {
    WriteFile(kit_.File("pos.ini"),
              "[TERMINF]\r\n" + testutil::IniLines(testutil::UsualPosKeys(), extra) + "[TILL]\r\ngsaOper=001\r\n");
  }

  std::string PosValue(const std::string& key) {
    std::istringstream in(ReadFile(kit_.File("pos.ini")));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key + "=", 0) == 0) {
        std::string v = line.substr(key.size() + 1);
        return v.substr(0, v.find_last_not_of(" \r") + 1);
      }
    }
    return "(missing)";
  }

  // The PIN pad simulator behind COM1, one script line per transaction.
  void StartPad(const std::vector<std::string>& script) {
    ASSERT_TRUE(testutil::StartPinpadSim(pad_, VEK_PINPADSIM, kit_.path(), testkit::PadLink(1), script))
        << "PIN pad simulator did not start";
  }

  void StopPad() {
    pad_.Stop();
    testutil::ScopedCwd in_kit(kit_.path());
    testkit::FreePort(kit_.path(), 1);
  }

  // The host simulator and comm.ini (application type 4) pointing at it.
  void StartHost(const std::string& script) {
    int port = testutil::StartHostSim(host_, VEK_HOSTSIM, kit_.File("host"), script);
    ASSERT_GT(port, 0);
    WriteFile(kit_.File("comm.ini"), testutil::CommIniFor(port));
  }

  int HostRequests() {
    std::istringstream in(ReadFile(kit_.File("host/requests.log")));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) ++n;
    return n;
  }

  // The transaction codes of the requests the pad received, in order.
  std::vector<std::string> PadRequests() {
    std::vector<std::string> codes;
    std::istringstream in(ReadFile(kit_.File("pad.log")));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("rx ", 0) != 0) continue;
      size_t at = line.find(" request ");
      if (at == std::string::npos) continue;
      std::string details = line.substr(at + 9);
      if (details.rfind("fields=", 0) == 0) details = details.substr(7);
      codes.push_back(details);
    }
    return codes;
  }

  // One AllinOne call on buffers of exactly the records' sizes (so that
  // the sanitizers see any access beyond them). Checks what holds for
  // every call: the caller's directory is current again, lrc comes back,
  // no NUL in the response.
  std::string Call(const records::BankRequest& q) {
    std::unique_ptr<char[]> request(new char[sizeof q]);
    std::memcpy(request.get(), &q, sizeof q);
    std::unique_ptr<char[]> response(new char[sizeof(records::BankResponse)]);
    std::memset(response.get(), 0x7f, sizeof(records::BankResponse));
    EXPECT_EQ(allinone_(request.get(), response.get()), 0);
    std::string r(response.get(), sizeof(records::BankResponse));
    EXPECT_EQ(platform::CurrentDirectory(), till_.path());
    EXPECT_EQ(r.substr(145, 3), std::string(q.lrc, 3));
    EXPECT_EQ(r.find('\0'), std::string::npos);
    EXPECT_EQ(std::memcmp(request.get(), &q, sizeof q), 0) << "the request was changed";
    return r;
  }

  std::string Log() const { return ReadFile(kit_.File("vekrdx.log")); }

  testutil::ScopedTempDir till_;  // the till's current directory
  testutil::ScopedTempDir kit_;   // allgate's folder
  std::unique_ptr<testutil::ScopedCwd> till_cwd_;
  void* lib_ = nullptr;
  AllinOneFn allinone_ = nullptr;
  testkit::Process pad_;
  testkit::Process host_;
};

TEST_F(AllgateTest, ApprovedSaleGivesTheExactResponse) {
  StartHost("echo");
  StartPad(
      {"host 6000000000 0200 3020; ack 00; f998 7 01020000; f998 15 1212103000; f998 17 103000000001;"
       " f998 16 A1B2C3; f998 39 1213; f998 46 000000012345"});
  std::string r = Call(Request("000"));
  std::string expected;
  expected += "00";                                            // resp_code
  expected += "0102";                                          // bank_code
  expected += "123456*********6    ";                          // card_no, masked again
  expected += "000001";                                        // trace_no
  expected += "000000012345";                                  // amount
  expected += std::string("交易成功") + std::string(32, ' ');  // resp_chin
  expected += "898000000000001";                               // mer_id
  expected += "12345678";                                      // ter_id
  expected += "000001";                                        // batch_no
  expected += "1212";                                          // txndate
  expected += "103000";                                        // txntime
  expected += "103000000001";                                  // refdata
  expected += "A1B2C3";                                        // authcode
  expected += "1213";                                          // settle_date
  expected += "L7x";                                           // lrc
  expected += "000000012345";                                  // Y_amount
  expected += "000000000000";                                  // YH_amount
  ASSERT_EQ(expected.size(), 172u);
  EXPECT_EQ(r, expected) << testutil::Hex(r) << "\n" << Log();
  EXPECT_EQ(HostRequests(), 1);
  // Nothing of the call is left in the caller's folder.
  EXPECT_FALSE(platform::FileExists(till_.File("vekrdx.log")));
  // The log holds the request and the response field by field.
  std::string log = Log();
  EXPECT_NE(log.find("传入参数trans=[000]"), std::string::npos);
  EXPECT_NE(log.find("传出参数card_no=[123456*********6    ]"), std::string::npos);
  EXPECT_NE(log.find("end AllinOne\n\n\n\n\n\n\n\n\n"), std::string::npos);
}

// A second AllinOne while a sale waits for the host, from another thread:
// it is answered at once with its own ER and lrc, and the sale goes on as
// it would alone, with one conversation on the pad and one host request.
TEST_F(AllgateTest, SecondCallDuringASaleIsRefusedAtOnce) {
  StartHost("wait 1500; echo");
  StartPad({"host 6000000000 0200 3020; ack 00"});
  std::string first;
  std::thread sale([&] { first = Call(Request("000")); });
  for (int ms = 0; HostRequests() == 0 && ms < 30000; ms += 20) platform::SystemClock()->SleepMs(20);
  ASSERT_EQ(HostRequests(), 1) << "the sale did not reach the host";

  records::BankRequest q = Request("003");
  std::memcpy(q.lrc, "Q9z", 3);
  std::unique_ptr<char[]> request(new char[sizeof q]);
  std::memcpy(request.get(), &q, sizeof q);
  std::unique_ptr<char[]> response(new char[sizeof(records::BankResponse)]);
  std::memset(response.get(), 0, sizeof(records::BankResponse));
  EXPECT_EQ(allinone_(request.get(), response.get()), 0);
  const bool sale_still_waiting = HostRequests() == 1 && PadRequests().size() == 1;
  sale.join();

  std::string expected = "ER" + std::string(42, ' ') + "交易正在进行中,请稍候";
  expected += std::string(145 - expected.size(), ' ') + "Q9z";
  expected += std::string(sizeof(records::BankResponse) - expected.size(), ' ');
  EXPECT_EQ(std::string(response.get(), sizeof(records::BankResponse)), expected);
  EXPECT_TRUE(sale_still_waiting);
  EXPECT_EQ(Code(first), "00") << Log();
  EXPECT_EQ(first.substr(145, 3), "L7x");
  EXPECT_EQ(HostRequests(), 1);
  EXPECT_EQ(PadRequests().size(), 1u) << Log();
  // One call's lines in the log: the refused one wrote none.
  std::string log = Log();
  EXPECT_EQ(log.find("begin AllinOne"), log.rfind("begin AllinOne")) << log;
}

std::string Yesterday() {
  // Any other date will do: only equality with today counts.
  return Today() == "20000101" ? "20000102" : "20000101";
}

// Ends of a call, by allgate or by the engine: the code and text, and
// whether the engine ran the transaction.
TEST_F(AllgateTest, EndsOfACall) {
  struct Case {
    const char* name;
    std::vector<std::string> pos;  // pos.ini changes
    std::string trans;             // 3 bytes, NULs allowed
    const char* amount;
    std::string pad_script;  // "": no pad
    std::string host_script;
    const char* remove;  // a file of the kit taken away first, or nullptr
    const char* resp_code;
    const char* resp_chin;
    bool engine_called;
  };
  const Case cases[] = {
      // First: on Windows a pad started for a case stays behind its port.
      {"no pad", {}, "000", "000000012345", "", "", nullptr, "Y5", "与密码键盘通讯失败", true},
      {"declined",
       {},
       "000",
       "000000012345",
       "host 6000000000 0200 3020; ack 51",
       "echo",
       nullptr,
       "51",
       "余额不足",
       true},
      {"no host answer",
       {},
       "000",
       "000000012345",
       "host 6000000000 0200 3020; ack 00",
       "close",
       nullptr,
       "Z0",
       "主机无应答",
       true},
      {"unknown code", {}, "777", "000000012345", "", "", nullptr, "ER", "交易代码不存在", false},
      {"code of NULs", {}, std::string(3, '\0'), "000000012345", "", "", nullptr, "ER", "交易代码不存在", false},
      {"letters in the amount", {}, "000", "0000000012AB", "", "", nullptr, "ER", "交易金额格式错误", false},
      {"NULs in the amount", {}, "000", "00000\0", "", "", nullptr, "ER", "交易金额格式错误", false},
      {"no transtype.ini", {}, "000", "000000012345", "", "", "transtype.ini", "ER", "交易代码不存在", false},
      {"no engine library", {}, "000", "000000012345", "", "", VEK_CARVEX_NAME, "ER", "加载dll失败", false},
      {"no pos.ini", {}, "000", "000000012345", "", "", "pos.ini", "Y3", "读取配置文件pos.ini失败", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScopedTempDir saved;
    if (c.remove != nullptr) {
      WriteFile(saved.File("f"), ReadFile(kit_.File(c.remove)));
      ASSERT_TRUE(platform::RemoveFile(kit_.File(c.remove)));
    }
    WriteFile(kit_.File("vekrdx.log"), "");
    if (!c.host_script.empty()) StartHost(c.host_script);
    if (!c.pad_script.empty()) StartPad({c.pad_script});
    records::BankRequest q = Request("000", c.amount);
    std::memcpy(q.trans, c.trans.data(), 3);
    if (std::strlen(c.amount) < 12) std::memset(q.amount + std::strlen(c.amount), 0, 12 - std::strlen(c.amount));
    std::string r = Call(q);
    EXPECT_EQ(Code(r), c.resp_code);
    EXPECT_EQ(Text(r), c.resp_chin);
    EXPECT_EQ(Log().find("vek_bankpos iRet") != std::string::npos, c.engine_called) << Log();
    StopPad();
    host_.Stop();
    if (c.remove != nullptr) WriteFile(kit_.File(c.remove), ReadFile(saved.File("f")));
  }
}

// The void of an earlier sale: its date YYYYMMDD reaches the pad as MMDD,
// with its reference and trace.
TEST_F(AllgateTest, VoidCarriesTheOriginalDateAsMmdd) {
  StartHost("echo");
  StartPad({"host 6000000000 0200 3020; ack 00"});
  records::BankRequest q = Request("001");
  std::memcpy(q.old_date, "20261130", 8);
  std::memcpy(q.old_reference, "123456789012", 12);
  std::memcpy(q.old_trace, "000123", 6);
  std::string r = Call(q);
  EXPECT_EQ(Code(r), "00") << Log();
  std::vector<std::string> requests = PadRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("001|000123|123456789012|1130|000000012345|", 0), 0u) << requests[0];
}

// "xxx": the automatic sign-on still runs first; then allgate stops.
TEST_F(AllgateTest, CancelAfterTheAutomaticSignOn) {
  WritePos({"autologin=1", "LoginDate=" + Yesterday()});
  StartPad({"ack 00"});
  std::string r = Call(Request("xxx"));
  EXPECT_EQ(Code(r), "ER");
  EXPECT_EQ(Text(r), "交易取消");
  std::vector<std::string> requests = PadRequests();
  ASSERT_EQ(requests.size(), 1u) << Log();
  EXPECT_EQ(requests[0].substr(0, 4), "005|");
  EXPECT_EQ(PosValue("LoginDate"), Today());
}

// A new day: the settlement, then the sign-on, then the sale, in this
// order on the pad; both dates move to today.
TEST_F(AllgateTest, NewDaySettlesThenSignsOnThenSells) {
  StartHost("echo");
  WritePos({"autologin=1", "SettleDate=" + Yesterday(), "LoginDate=" + Yesterday()});
  StartPad({"ack 00", "ack 00", "host 6000000000 0200 3020; ack 00"});
  std::string r = Call(Request("000"));
  EXPECT_EQ(Code(r), "00") << Log();
  std::vector<std::string> requests = PadRequests();
  ASSERT_EQ(requests.size(), 3u) << Log();
  EXPECT_EQ(requests[0].substr(0, 4), "006|");
  EXPECT_EQ(requests[1].substr(0, 4), "005|");
  EXPECT_EQ(requests[2].substr(0, 4), "000|");
  EXPECT_EQ(PosValue("SettleDate"), Today());
  EXPECT_EQ(PosValue("LoginDate"), Today());
  EXPECT_EQ(PosValue("gbIssignon"), "1");
  // The second call of the day runs the sale alone.
  r = Call(Request("000"));
  EXPECT_EQ(Code(r), "00");
  EXPECT_EQ(PadRequests().size(), 4u);
}

// A sign-on refused with "96" does not stop the sale; the next call signs
// on again.
TEST_F(AllgateTest, RefusedSignOnIsTriedAgainNextCall) {
  StartHost("echo");
  WritePos({"autologin=1", "LoginDate=" + Yesterday()});
  StartPad({"nak 96", "host 6000000000 0200 3020; ack 00", "ack 00", "host 6000000000 0200 3020; ack 00"});
  std::string r = Call(Request("000"));
  EXPECT_EQ(Code(r), "00");
  EXPECT_NE(Log().find("自动签到结算失败"), std::string::npos);
  EXPECT_NE(PosValue("LoginDate"), Today());
  r = Call(Request("000"));
  EXPECT_EQ(Code(r), "00");
  std::vector<std::string> requests = PadRequests();
  ASSERT_EQ(requests.size(), 4u) << Log();
  const char* order[] = {"005|", "000|", "005|", "000|"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(requests[i].substr(0, 4), order[i]) << i;
  EXPECT_EQ(PosValue("LoginDate"), Today());
  EXPECT_EQ(PosValue("gbIssignon"), "1");
}

// The pad refuses a sale with "A0": the engine marks pos.ini, and the next
// call signs on before its sale.
TEST_F(AllgateTest, PadNakA0SignsOnAtTheNextCall) {
  StartHost("echo");
  WritePos({"autologin=1"});
  StartPad({"nak A0", "ack 00", "host 6000000000 0200 3020; ack 00"});
  std::string r = Call(Request("000"));
  EXPECT_EQ(Code(r), "A0");
  EXPECT_EQ(Text(r), "校验错,请重新签到");
  EXPECT_EQ(PosValue("gbIssignon"), "2");
  r = Call(Request("000"));
  EXPECT_EQ(Code(r), "00") << Log();
  std::vector<std::string> requests = PadRequests();
  ASSERT_EQ(requests.size(), 3u) << Log();
  EXPECT_EQ(requests[1].substr(0, 4), "005|");
  EXPECT_EQ(requests[2].substr(0, 4), "000|");
  EXPECT_EQ(PosValue("gbIssignon"), "1");
  EXPECT_EQ(PosValue("LoginDate"), Today());
}

// A settlement that the host refuses still counts for the day, and the
// sign-on follows it; without a sign-on code the sale still runs.
TEST_F(AllgateTest, RefusedSettlementCountsForTheDay) {
  StartHost("echo");
  WritePos({"autologin=1", "SettleDate=" + Yesterday()});
  StartPad({"nak 96", "ack 00", "host 6000000000 0200 3020; ack 00"});
  std::string r = Call(Request("000"));
  EXPECT_EQ(Code(r), "00") << Log();
  std::vector<std::string> requests = PadRequests();
  ASSERT_EQ(requests.size(), 3u) << Log();
  EXPECT_EQ(requests[0].substr(0, 4), "006|");
  EXPECT_EQ(requests[1].substr(0, 4), "005|");
  EXPECT_EQ(PosValue("SettleDate"), Today());
  EXPECT_EQ(PosValue("LoginDate"), Today());

  // "005" gone from transtype.ini: the next day's settlement runs, no
  // sign-on, and the sale goes on.
  std::string names = ReadFile(kit_.File("transtype.ini"));
  size_t at = names.find("005=");
  ASSERT_NE(at, std::string::npos);
  names.erase(at, names.find('\n', at) + 1 - at);
  WriteFile(kit_.File("transtype.ini"), names);
  WritePos({"autologin=1", "SettleDate=" + Yesterday(), "LoginDate=" + Yesterday()});
  r = Call(Request("000"));
  EXPECT_EQ(Code(r), "00");
  requests = PadRequests();
  ASSERT_EQ(requests.size(), 5u) << Log();
  EXPECT_EQ(requests[3].substr(0, 4), "006|");
  EXPECT_EQ(requests[4].substr(0, 4), "000|");
  EXPECT_EQ(PosValue("SettleDate"), Today());
  EXPECT_EQ(PosValue("LoginDate"), Yesterday());
  EXPECT_NE(Log().find("自动签到结算失败"), std::string::npos);
}

}  // namespace
