// One call at a time per process: the engine's and the host link's entries,
// loaded from a kit folder, refuse a call that comes while another one
// runs (here from a second thread while the first waits for the host
// simulator), answer it at once without touching the running call, and let
// the running call end as it would alone.
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/bankpos.h"
#include "hostlink/comm_to_srv.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "ports.h"
#include "records/trans_record.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using records::TransRecord;
using testutil::ReadFile;
using testutil::WriteFile;

int Lines(const std::string& path, const std::string& prefix = "") {
  std::istringstream in(ReadFile(path));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// Waits until the file at `path` has a line (the host simulator logged a
// request): the call that sent it now waits for the reply.
bool WaitForLine(const std::string& path) {
  for (int ms = 0; ms < 30000; ms += 20) {
    if (Lines(path) > 0) return true;
    platform::SystemClock()->SleepMs(20);
  }
  return false;
}

class OneCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VEK_PINPADSIM).empty() || std::string(VEK_HOSTSIM).empty()) GTEST_SKIP() << "no simulators";
    cwd_ = std::make_unique<testutil::ScopedCwd>(kit_.path());
    std::string why_not;
    if (!testkit::PreparePorts(kit_.path(), &why_not)) GTEST_SKIP() << why_not;
    WriteFile(kit_.File(VEK_CARVEX_NAME), ReadFile(VEK_CARVEX_FILE));
    WriteFile(kit_.File(VEK_HOSTLINK_NAME), ReadFile(VEK_HOSTLINK_FILE));
    for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini"}) {
      WriteFile(kit_.File(f), ReadFile(std::string(VEK_CONFIG_DIR) + "/" + f));
    }
    WriteFile(kit_.File("pos.ini"), "[TERMINF]\r\n" + testutil::IniLines(testutil::UsualPosKeys(), {}));
    int port = testutil::StartHostSim(host_, VEK_HOSTSIM, kit_.File("host"), "wait 1500; echo");
    ASSERT_GT(port, 0);
    WriteFile(kit_.File("comm.ini"), testutil::CommIniFor(port));
  }
  void TearDown() override {
    pad_.Stop();
    host_.Stop();
    for (void* lib : libs_) platform::CloseLibrary(lib);
  }

  void* Entry(const char* file, const char* name) {
    void* lib = platform::OpenLibrary(kit_.File(file));
    EXPECT_NE(lib, nullptr) << file;
    if (lib == nullptr) return nullptr;
    libs_.push_back(lib);
    return platform::FindSymbol(lib, name);
  }

  std::string HostLog() const { return kit_.File("host/requests.log"); }

  // Transaction requests the pad received.
  int PadRequests() const {
    std::istringstream in(ReadFile(kit_.File("pad.log")));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("rx ", 0) == 0 && line.find(" request ") != std::string::npos;
    return n;
  }

  testutil::ScopedTempDir kit_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
  std::vector<void*> libs_;
  testkit::Process pad_;
  testkit::Process host_;
};

TransRecord SaleRecord(const char* tratype) {
  TransRecord r = {};
  std::memcpy(r.tratype, tratype, 3);
  std::memcpy(r.resp_code, "ZB", 2);
  std::memcpy(r.amount, "000000012345", 12);
  std::memcpy(r.operid, "001", 3);
  std::memcpy(r.posid, "POS01", 5);
  std::memcpy(r.resp_chin, "caller's text", 13);
  std::memcpy(r.mer_id, "caller's value", 14);
  return r;
}

std::string Bytes(const TransRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// `r` with the engine's answer "ER" and the text that a call is running;
// nothing else of it changes.
TransRecord RefusedAnswer(TransRecord r) {
  std::memset(r.resp_code, 0, sizeof r.resp_code);
  std::memcpy(r.resp_code, "ER", 2);
  const std::string text = "交易正在进行中,请稍候";
  std::memset(r.resp_chin, 0, sizeof r.resp_chin);
  std::memcpy(r.resp_chin, text.data(), text.size());
  return r;
}

// A second vek_bankpos while a sale waits for the host: it returns at once
// with its own answer and changes nothing else; the sale is approved, with
// one transaction on the pad and one request at the host.
TEST_F(OneCallTest, SecondEngineCallIsRefused) {
  auto bankpos = reinterpret_cast<BankPosFn>(Entry(VEK_CARVEX_NAME, "vek_bankpos"));
  ASSERT_NE(bankpos, nullptr);
  ASSERT_TRUE(testutil::StartPinpadSim(pad_, VEK_PINPADSIM, kit_.path(), testkit::PadLink(1),
                                       {"host 6000000000 0200 3020; ack 00"}));
  std::unique_ptr<char[]> sale(new char[4096]());
  const TransRecord sale_in = SaleRecord("000");
  std::memcpy(sale.get(), &sale_in, sizeof sale_in);
  int sale_ret = 1;
  std::thread first([&] { sale_ret = bankpos(nullptr, sale.get()); });
  const bool waiting = WaitForLine(HostLog());

  const TransRecord in = SaleRecord("003");
  std::unique_ptr<char[]> second(new char[sizeof in]);
  std::memcpy(second.get(), &in, sizeof in);
  const int ret = bankpos(nullptr, second.get());
  const bool sale_still_waiting = Lines(HostLog()) == 1 && PadRequests() == 1;
  first.join();
  ASSERT_TRUE(waiting) << "the sale did not reach the host";

  EXPECT_EQ(ret, -18);
  EXPECT_EQ(testutil::Hex(std::string(second.get(), sizeof in)), testutil::Hex(Bytes(RefusedAnswer(in))));
  EXPECT_TRUE(sale_still_waiting);
  TransRecord out;
  std::memcpy(&out, sale.get(), sizeof out);
  EXPECT_EQ(sale_ret, 0);
  EXPECT_EQ(testutil::Field(out.resp_code, 2), "00");
  EXPECT_EQ(Lines(HostLog()), 1);
  EXPECT_EQ(PadRequests(), 1);
}

// A second HLP_CommToSrv while an exchange waits for the host's reply:
// the refusal code, its buffer untouched and nothing of it at the host;
// the first call gets its reply.
TEST_F(OneCallTest, SecondHostLinkCallIsRefused) {
  auto comm = reinterpret_cast<CommToSrvFn>(Entry(VEK_HOSTLINK_NAME, "HLP_CommToSrv"));
  ASSERT_NE(comm, nullptr);
  const std::string request = testutil::HostFrame("first request");
  std::vector<unsigned char> buf(4096, 0xEE);
  std::memcpy(buf.data(), request.data(), request.size());
  int first_ret = 0;
  std::thread first(
      [&] { first_ret = comm(4, "898000000000001", "12345678", buf.data(), static_cast<int>(request.size())); });
  const bool waiting = WaitForLine(HostLog());

  const std::string other = testutil::HostFrame("second request");
  std::vector<unsigned char> buf2(4096, 0xEE);
  std::memcpy(buf2.data(), other.data(), other.size());
  const std::vector<unsigned char> before = buf2;
  const int ret = comm(4, "898000000000001", "12345678", buf2.data(), static_cast<int>(other.size()));
  first.join();
  ASSERT_TRUE(waiting) << "the first request did not reach the host";

  EXPECT_EQ(ret, -1025);
  EXPECT_TRUE(buf2 == before);
  EXPECT_EQ(first_ret, static_cast<int>(request.size()));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(request.size())), request);
  EXPECT_EQ(Lines(HostLog()), 1);
  EXPECT_EQ(ReadFile(HostLog()).find(testutil::HexOf("second request")), std::string::npos);
}

}  // namespace
