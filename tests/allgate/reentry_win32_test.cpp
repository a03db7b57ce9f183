// AllinOne re-entered on the caller's own thread (Windows): while the
// engine talks with the PIN pad it dispatches the caller's window messages,
// and a window procedure of the till may call AllinOne again from there.
// That inner call must come back at once with ER and its own lrc, touching
// nothing, and the sale around it must end as it would alone. The message
// is queued before the sale (a posted message, or a timer already due), so
// the engine's first dispatch after the pad's first frame delivers it.
#include <windows.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include <allgate.h>
#include <gtest/gtest.h>

#include "platform/dynlib.h"
#include "platform/files.h"
#include "ports.h"
#include "records/bank_records.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

constexpr UINT kCallAgain = WM_APP + 7;
constexpr UINT_PTR kTimerId = 7;
constexpr size_t kResponseSize = sizeof(records::BankResponse);

records::BankRequest Request(const char* trans, const char* lrc) {
  records::BankRequest q;
  std::memset(&q, ' ', sizeof q);
  std::memcpy(q.posid, "POS01   ", 8);
  std::memcpy(q.operid, "001     ", 8);
  std::memcpy(q.trans, trans, 3);
  std::memcpy(q.amount, "000000012345", 12);
  std::memcpy(q.lrc, lrc, 3);
  return q;
}

int LinesWith(const std::string& path, const char* head, const char* part) {
  std::istringstream in(ReadFile(path));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.rfind(head, 0) == 0 && line.find(part) != std::string::npos;
  return n;
}

// What the window procedure saw of its call, and of the sale around it.
struct Inner {
  AllinOneFn allinone = nullptr;
  std::string pad_log, host_log;
  bool outer_running = false;  // set by the test around the sale's call
  int calls = 0;
  bool during_sale = false;
  int returned = -1;
  std::string response;
  std::string cwd_before, cwd_after;
  int pad_requests = -1;
  int host_requests = -1;
};
Inner* g_inner = nullptr;

LRESULT CALLBACK TillWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const bool timer = message == WM_TIMER && wparam == kTimerId;
  if ((message != kCallAgain && !timer) || g_inner == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (timer) KillTimer(window, kTimerId);
  Inner& in = *g_inner;
  ++in.calls;
  in.during_sale = in.outer_running;
  in.pad_requests = LinesWith(in.pad_log, "rx ", " request ");
  in.host_requests = LinesWith(in.host_log, "", "");
  records::BankRequest q = Request("003", "Q9z");
  std::unique_ptr<char[]> request(new char[sizeof q]);
  std::memcpy(request.get(), &q, sizeof q);
  std::unique_ptr<char[]> response(new char[kResponseSize]);
  std::memset(response.get(), 0, kResponseSize);
  in.cwd_before = platform::CurrentDirectory();
  in.returned = in.allinone(request.get(), response.get());
  in.cwd_after = platform::CurrentDirectory();
  in.response.assign(response.get(), kResponseSize);
  return 0;
}

enum class Delivery { kPostedMessage, kTimer };

class AllgateReentryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    till_cwd_ = std::make_unique<testutil::ScopedCwd>(till_.path());
    std::string why_not;
    if (!testkit::PreparePorts(kit_.path(), &why_not)) GTEST_SKIP() << why_not;
    WriteFile(kit_.File(VEK_ALLGATE_NAME), ReadFile(VEK_ALLGATE_FILE));
    WriteFile(kit_.File(VEK_CARVEX_NAME), ReadFile(VEK_CARVEX_FILE));
    WriteFile(kit_.File(VEK_HOSTLINK_NAME), ReadFile(VEK_HOSTLINK_FILE));
    for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini"}) {
      std::string bytes = ReadFile(std::string(VEK_CONFIG_DIR) + "/" + f);
      ASSERT_FALSE(bytes.empty()) << f;
      WriteFile(kit_.File(f), bytes);
    }
    WriteFile(kit_.File("pos.ini"),
              "[TERMINF]\r\n" + testutil::IniLines(testutil::UsualPosKeys(), {}) + "[TILL]\r\ngsaOper=001\r\n");
    lib_ = platform::OpenLibrary(kit_.File(VEK_ALLGATE_NAME));
    ASSERT_NE(lib_, nullptr);
    inner_.allinone = reinterpret_cast<AllinOneFn>(platform::FindSymbol(lib_, "AllinOne"));
    ASSERT_NE(inner_.allinone, nullptr);
    inner_.pad_log = kit_.File("pad.log");
    inner_.host_log = kit_.File("host/requests.log");

    WNDCLASSW wc = {};
    wc.lpfnWndProc = TillWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VekTillWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    window_ = CreateWindowW(L"VekTillWindow", L"till", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    g_inner = &inner_;

    int port = testutil::StartHostSim(host_, VEK_HOSTSIM, kit_.File("host"), "echo");
    ASSERT_GT(port, 0);
    WriteFile(kit_.File("comm.ini"), testutil::CommIniFor(port));
    ASSERT_TRUE(testutil::StartPinpadSim(pad_, VEK_PINPADSIM, kit_.path(), testkit::PadLink(1),
                                         {"host 6000000000 0200 3020; ack 00"}))
        << "PIN pad simulator did not start";
  }
  void TearDown() override {
    g_inner = nullptr;
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassW(L"VekTillWindow", GetModuleHandleW(nullptr));
    pad_.Stop();
    host_.Stop();
    platform::CloseLibrary(lib_);
  }

  void SaleWithInnerCall(Delivery delivery) {
    if (delivery == Delivery::kPostedMessage) {
      ASSERT_TRUE(PostMessageW(window_, kCallAgain, 0, 0));
    } else {
      // Already due when the sale starts: the first dispatch delivers it.
      ASSERT_NE(SetTimer(window_, kTimerId, USER_TIMER_MINIMUM, nullptr), 0u);
      Sleep(4 * USER_TIMER_MINIMUM);
    }
    records::BankRequest q = Request("000", "L7x");
    std::unique_ptr<char[]> request(new char[sizeof q]);
    std::memcpy(request.get(), &q, sizeof q);
    std::unique_ptr<char[]> response(new char[kResponseSize]);
    std::memset(response.get(), 0, kResponseSize);
    inner_.outer_running = true;
    const int returned = inner_.allinone(request.get(), response.get());
    inner_.outer_running = false;
    const std::string sale(response.get(), kResponseSize);
    const std::string log = ReadFile(kit_.File("vekrdx.log"));

    // The inner call ran from the engine's dispatch, in the pad
    // conversation before the host was called, and was refused at once
    // without moving the current folder.
    ASSERT_EQ(inner_.calls, 1) << log;
    EXPECT_TRUE(inner_.during_sale);
    EXPECT_EQ(inner_.pad_requests, 1);
    EXPECT_EQ(inner_.host_requests, 0);
    EXPECT_EQ(inner_.returned, 0);
    std::string refused = "ER" + std::string(42, ' ') + "交易正在进行中,请稍候";
    refused += std::string(145 - refused.size(), ' ') + "Q9z";
    refused += std::string(kResponseSize - refused.size(), ' ');
    EXPECT_EQ(inner_.response, refused) << testutil::Hex(inner_.response);
    EXPECT_EQ(inner_.cwd_after, inner_.cwd_before);
    EXPECT_EQ(inner_.cwd_before, kit_.path());

    // The sale ended as it would alone: approved, one pad conversation,
    // one host request, one journal record, one call in the log.
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(sale.substr(0, 2), "00") << log;
    EXPECT_EQ(sale.substr(145, 3), "L7x");
    EXPECT_EQ(platform::CurrentDirectory(), till_.path());
    EXPECT_EQ(LinesWith(inner_.pad_log, "rx ", " request "), 1) << log;
    EXPECT_EQ(LinesWith(inner_.host_log, "", ""), 1);
    std::string journal = ReadFile(kit_.File("tradelog"));
    ASSERT_EQ(journal.size(), 288u);
    EXPECT_EQ(journal.substr(80, 12), "000000012345");
    EXPECT_EQ(log.find("begin AllinOne"), log.rfind("begin AllinOne")) << log;
    EXPECT_NE(log.find("传入参数lrc=[L7x]"), std::string::npos);
    EXPECT_EQ(log.find("传入参数lrc=[Q9z]"), std::string::npos);
  }

  testutil::ScopedTempDir till_;  // the till's current directory
  testutil::ScopedTempDir kit_;   // allgate's folder
  std::unique_ptr<testutil::ScopedCwd> till_cwd_;
  void* lib_ = nullptr;
  HWND window_ = nullptr;
  Inner inner_;
  testkit::Process pad_;
  testkit::Process host_;
};

TEST_F(AllgateReentryTest, PostedMessageCallsAgainDuringASale) { SaleWithInnerCall(Delivery::kPostedMessage); }

TEST_F(AllgateReentryTest, TimerCallsAgainDuringASale) { SaleWithInnerCall(Delivery::kTimer); }

}  // namespace
