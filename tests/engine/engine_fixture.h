// The fixture of the engine's end-to-end tests: a till folder with the
// engine library, the host link and their configuration, the PIN pad
// simulator behind one of its COM ports and the host simulator on loopback.
#ifndef VEK_TESTS_ENGINE_ENGINE_FIXTURE_H_
#define VEK_TESTS_ENGINE_ENGINE_FIXTURE_H_

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/bankpos.h"
#include "records/trans_record.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "ports.h"
#include "sim_process.h"
#include "testutil.h"

namespace enginetest {

using records::TransRecord;
using testutil::ReadFile;
using testutil::WriteFile;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
    std::string why_not;
    if (!testkit::PreparePorts(dir_.path(), &why_not)) GTEST_SKIP() << why_not;
    WriteFile(dir_.File(VEK_CARVEX_NAME), ReadFile(VEK_CARVEX_FILE));
    WriteFile(dir_.File(VEK_HOSTLINK_NAME), ReadFile(VEK_HOSTLINK_FILE));
    WriteFile("transtype.ini", "[TRANSTYPE]\r\n000=  消费  \r\n003=余额查询\r\n006=结算\r\n992=交易明细\r\n");
    WriteFile("rsp.ini", "[RETCODE]\r\n00=交易成功\r\n51=余额不足\r\nA0=请重新签到\r\n");
    WriteFile("cardbank.ini", "[CARDBANK]\r\n0102=工商银行\r\n");
    WritePos({});
    lib_ = platform::OpenLibrary(dir_.File(VEK_CARVEX_NAME));
    ASSERT_NE(lib_, nullptr);
    bankpos_ = reinterpret_cast<BankPosFn>(platform::FindSymbol(lib_, "vek_bankpos"));
    ASSERT_NE(bankpos_, nullptr);
  }
  void TearDown() override {
    pad_.Stop();
    host_.Stop();
    platform::CloseLibrary(lib_);
  }

  void StopPad() {
    pad_.Stop();
    if (pad_port_ > 0) testkit::FreePort(dir_.path(), pad_port_);
    pad_port_ = 0;
  }

  // pos.ini with the kit's usual settings and `extra` lines replacing keys.
  void WritePos(const std::vector<std::string>& extra, bool drop_term_id = false) {
    // The pad on COM3, the sign-on of a fixed day; no autologin or SettleDate.
    std::vector<std::string> changes = {"PIN_COM=3", "-autologin", "LoginDate=20261212", "-SettleDate"};
    changes.insert(changes.end(), extra.begin(), extra.end());
    if (drop_term_id) changes.push_back("-TERM_ID");
    WriteFile("pos.ini", "[TERMINF]\r\n" + testutil::IniLines(testutil::UsualPosKeys(), changes));
  }

  // The PIN pad simulator on COMn, following `script` lines.
  void StartPad(int port, const std::vector<std::string>& script, const std::string& link_test = "ack") {
    pad_port_ = port;
    ASSERT_TRUE(testutil::StartPinpadSim(pad_, VEK_PINPADSIM, dir_.path(), testkit::PadLink(port), script,
                                         {"--link-test", link_test}))
        << "PIN pad simulator did not start";
  }

  // The host simulator and comm.ini for application type 4.
  void StartHost(const std::string& script) {
    int port = testutil::StartHostSim(host_, VEK_HOSTSIM, dir_.File("host"), script);
    ASSERT_GT(port, 0);
    WriteFile(dir_.File("comm.ini"), testutil::CommIniFor(port));
  }

  int HostRequests() {
    std::istringstream in(ReadFile(dir_.File("host/requests.log")));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) ++n;
    return n;
  }

  // A sale of 123.45 yuan.
  records::TransRecord Sale(const char* tratype = "000") {
    records::TransRecord r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.tratype, tratype);
    std::strcpy(r.amount, "000000012345");
    std::strcpy(r.operid, "001");
    std::strcpy(r.posid, "POS01");
    std::strcpy(r.slip_extra, "EXTRA1");
    return r;
  }

  int Run(records::TransRecord* r) { return bankpos_(nullptr, reinterpret_cast<char*>(r)); }

  std::string Log() const { return ReadFile(dir_.File("vekrdx.log")); }

  testutil::ScopedTempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
  void* lib_ = nullptr;
  BankPosFn bankpos_ = nullptr;
  testkit::Process pad_;
  int pad_port_ = 0;  // the port of the pad last started
  testkit::Process host_;
};

}  // namespace enginetest

#endif  // VEK_TESTS_ENGINE_ENGINE_FIXTURE_H_
