// A sale in file-interface mode through the whole kit: the till's request
// file, tillora.exe's amount dialog, tillface, allgate and the engine on
// the PIN pad and host simulators, the engine's hint window on screen, the
// slip drawn as a report, and the response file.
#include <gtest/gtest.h>

#include <string>

#include "sim_process.h"
#include "testutil.h"
#include "tillora/win/control_ids.h"
#include "window_driver.h"

namespace {

using testkit::Today;
using tilltest::Child;
using tilltest::FindTopWindow;
using tilltest::PostDigits;
using tilltest::PostKey;
using tilltest::Text;
using tilltest::Till;
using tilltest::WaitFor;

TEST(TilloraSaleTest, HintWindowAndSaleThroughTheAmountDialogInRunMode2) {
  const char* com_dir = std::getenv("VEK_WINE_COM_DIR");
  if (com_dir == nullptr || *com_dir == '\0') {
    GTEST_SKIP() << "no COM ports of the test's own (wine_tillora_test.sh makes them)";
  }
  Till till;
  for (const char* f : {"rsp.ini", "cardbank.ini", "hubx.ini"}) {
    std::string bytes = testutil::ReadFile(std::string(VEK_CONFIG_DIR) + "/" + f);
    ASSERT_FALSE(bytes.empty()) << f;
    till.Write(f, bytes);
  }
  // The sale's own name is not 消费, so the entry 消费 that the request
  // activates goes through banktrans and its amount dialog.
  till.Write("transtype.ini", "[TRANSTYPE]\r\n000=银行卡消费\r\n001=消费撤销\r\n002=退货\r\n005=终端签到\r\n");
  till.Write("TransConfig.ini",
             "[消费]\r\nTransType=000\r\nDialogType=1\r\n[消费撤销]\r\nTransType=001\r\nDialogType=2\r\n"
             "[终端签到]\r\nTransType=005\r\nDialogType=0\r\n");
  till.Write("pos.ini",
             "[TERMINF]\r\nPrintReportType=0\r\nPIN_COM=1\r\nPIN_BAND=0\r\nPIN_XOR=0\r\nTERM_ID=12345678\r\n"
             "MCHT_ID=898000000000001\r\nPACK_TYPE=4\r\nMCHT_NAME=测试商户\r\nTPDU=6000030000\r\nprintMode=0\r\n"
             "rdxPrintMode=1\r\nCOMM_TIMEOUT_FIRST=60\r\nCOMM_TIMEOUT_OTHER=15\r\nHintBox=1\r\nLOG_LEVEL=5\r\n"
             "autologin=0\r\nLoginDate=" +
                 Today() + "\r\nSettleDate=" + Today() +
                 "\r\ngbIssignon=1\r\ngiRunMode=2\r\ngiRunMode2=2\r\ngiCloseMode=3\r\ngiFOCUS=0\r\ngiPauseTime=0\r\n");
  // Till POS01, operator 007, sale of 12.34 yuan, tail T9z.
  till.Write("request.txt", "POS01          007            C000000001234      T9z");

  testkit::Process host, pad;
  CreateDirectoryA(till.File("host").c_str(), nullptr);
  till.Write("host\\host-script.txt", "echo\n");
  ASSERT_TRUE(host.Start(VEK_HOSTSIM,
                         {"--port-file", "port.txt", "--script", "host-script.txt", "--log", "requests.log",
                          "--idle-exit", "30", "--quiet"},
                         till.File("host")));
  int port = testutil::WaitForNumberFile(till.File("host\\port.txt"), 10000);
  ASSERT_GT(port, 0);
  till.Write("comm.ini", "[CONF4]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" + std::to_string(port) +
                             "\r\nSPARE_IPPORT=\r\nTIMEOUT=5\r\n");
  // The pad holds the transaction for a while (the hint window is up),
  // then approves; its slip has two parts.
  till.Write("pad-script.txt",
             "wait 3000; host 6000000000 0200 3020; wait 1500; ack 00; 994 6; line 商户存根 MERCHANT COPY; line "
             "金额:RMB 12.34; "
             "line PAUSE; line 持卡人存根 CARDHOLDER COPY; line 金额:RMB 12.34; line 本人确认以上交易\n");
  ASSERT_TRUE(pad.Start(VEK_PINPADSIM,
                        {"--link", std::string(com_dir) + "/com1", "--port-file", "pad-ready", "--script",
                         "pad-script.txt", "--log", "pad.log", "--idle-exit", "30", "--quiet"},
                        till.dir()));
  ASSERT_TRUE(WaitFor([&] { return !till.Read("pad-ready").empty(); }, 10000)) << "PIN pad simulator did not start";

  std::string reports = till.File("reports");
  CreateDirectoryA(reports.c_str(), nullptr);
  SetEnvironmentVariableA("VEK_TILLORA_REPORT_DIR", reports.c_str());
  ASSERT_TRUE(till.Start(false));
  SetEnvironmentVariableA("VEK_TILLORA_REPORT_DIR", nullptr);

  // The request's sale runs at once and asks for the amount.
  HWND dialog = nullptr;
  ASSERT_TRUE(
      WaitFor([&] { return (dialog = FindTopWindow(till.pid(), nullptr, "请输入交易金额")) != nullptr; }, 15000));
  HWND main = FindTopWindow(till.pid(), tillora::win::kMainClass, "");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Text(Child(main, tillora::win::kIdLabel2)), "操作员:007             机台号:POS01           金额:12.34");
  EXPECT_FALSE(IsWindowVisible(Child(main, tillora::win::kIdOper)));
  HWND field = tilltest::Focused(dialog);
  PostDigits(field, "1234");
  ASSERT_TRUE(WaitFor([&] { return Text(field) == "12.34"; }, 3000)) << Text(field);
  PostKey(field, VK_RETURN, '\r');

  // The engine's hint window while the pad holds the transaction.
  HWND hint = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (hint = FindTopWindow(till.pid(), nullptr, "交易进度")) != nullptr; }, 10000));
  EXPECT_TRUE(GetWindowLongPtrW(hint, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(Text(GetDlgItem(hint, 4000)), "请在密码键盘上按提示操作");
  RECT r;
  GetWindowRect(hint, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2);
  EXPECT_TRUE(tilltest::Screenshot(hint, "hint-window", 100));

  // Approved: the response for the till, the status, the slip's two parts.
  HWND status = Child(main, tillora::win::kIdStatus);
  ASSERT_TRUE(WaitFor([&] { return Text(status).find("消费:交易成功") != std::string::npos; }, 30000))
      << Text(status) << "\n"
      << till.Read("pad.log");
  std::string response = till.Read("response.txt");
  ASSERT_EQ(response.size(), 124u) << response;
  EXPECT_EQ(response.substr(0, 2), "00");
  EXPECT_EQ(response.substr(2, 12), "000000001234");
  EXPECT_EQ(response.substr(64, 3), "T9z");
  EXPECT_EQ(response.substr(82, 8), "12345678");
  EXPECT_EQ(FindTopWindow(till.pid(), nullptr, "交易进度", false), nullptr) << "the hint window is gone";
  EXPECT_TRUE(till.Exists("reports\\slip-1-1.png"));
  EXPECT_TRUE(till.Exists("reports\\slip-2-1.png"));
  EXPECT_FALSE(till.Exists("reports\\slip-3-1.png"));
  // Wine has no printer here: the status says so, the sale stays done.
  EXPECT_EQ(Text(status), "您选择的交易类型:消费\r\n未安装打印机,签购单未打印\r\n消费:交易成功");
  EXPECT_TRUE(tilltest::Screenshot(main, "main-after-sale"));

  // giCloseMode 3 stays after a success; Esc closes without replacing
  // the result by a cancel response.
  PostKey(Child(main, tillora::win::kIdNumber), VK_ESCAPE, 27);
  EXPECT_TRUE(till.WaitExit(10000));
  EXPECT_EQ(till.Read("response.txt"), response);
}

}  // namespace
