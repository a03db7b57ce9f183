// The core on a headless screen with a bank library of the test: the show,
// dispatch, bank call, close and destroy sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "records/bank_records.h"
#include "common/fake_clock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "testutil.h"
#include "tillora/app.h"
#include "tillora/core.h"
#include "tillora/file_bytes.h"
#include "tillora/file_interface.h"
#include "tillora/ini_edit.h"
#include "tillora/headless/headless_screen.h"

namespace tillora {
namespace {

using testutil::ReadFile;
using testutil::WriteFile;

class FakeBank : public BankLibrary {
 public:
  int Banktrans(const char* dir, unsigned char* data) override {
    dirs.emplace_back(dir);
    std::memcpy(&block, data, sizeof block);
    ++banktrans_calls;
    std::memcpy(data + 74, code.data(), code.size());
    std::strcpy(reinterpret_cast<char*>(data) + 178, text.c_str());
    std::strcpy(reinterpret_cast<char*>(data) + 134, "000042");
    return ret;
  }
  int Bankall(const char* req, char* resp) override {
    ++bankall_calls;
    if (!codes.empty()) {
      code = codes.front();
      codes.erase(codes.begin());
    }
    if (during_call) during_call();
    std::memcpy(&request, req, sizeof request);
    response_was_zero = std::all_of(resp, resp + 172, [](char c) { return c == 0; });
    std::memset(resp, ' ', 172);
    std::memcpy(resp, code.data(), std::min<size_t>(code.size(), 2));
    std::memcpy(resp + 6, "622202******1234    ", 20);
    std::memcpy(resp + 26, "000042", 6);
    std::memcpy(resp + 32, req + 19, 12);
    std::memcpy(resp + 44, text.data(), text.size());
    std::memcpy(resp + 123, "123456789012", 12);
    return ret;
  }
  int ret = 0;
  std::string code = "00";
  std::vector<std::string> codes;  // codes of the next bankall calls
  std::function<void()> during_call;
  std::string text = "交易成功";
  int banktrans_calls = 0, bankall_calls = 0;
  bool response_was_zero = false;
  records::TransBlock block{};
  records::BankRequest request{};
  std::vector<std::string> dirs;
};

const char kConfig[] =
    "[消费]\r\nTransType=000\r\nDialogType=1\r\n"
    "[撤销]\r\nTransType=001\r\nDialogType=2\r\n"
    "[退货]\r\nTransType=002\r\nDialogType=3\r\n"
    "[余额查询]\r\nTransType=003\r\n"
    "[终端签到]\r\nTransType=005\r\n"
    "[签退]\r\nTransType=008\r\n"
    "[全量结算]\r\nTransType=006\r\n"
    "[重打印]\r\nTransType=010\r\nDialogType=4\r\n"
    "[Lumo]\r\nTransType=020\r\nDialogType=5\r\n"
    "[行业]\r\nTransType=021\r\nDialogType=6\r\n"
    "[短码]\r\nTransType=99\r\n"
    "[坏码]\r\nTransType=0x1\r\n"
    "[坏框]\r\nTransType=030\r\nDialogType=x\r\n";

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(File("TransConfig.ini"), kConfig);
    WritePos("");
  }

  std::string File(const char* name) { return platform::JoinPath(dir_.path(), name); }
  void WritePos(const std::string& extra) {
    // The first of two equal keys counts: `extra` overrides the defaults.
    WriteFile(File("pos.ini"), "[TERMINF]\r\n" + extra + "gbIssignon=1\r\nrdxPrintMode=0\r\n[END]\r\n");
  }
  // Creates and shows the program and runs the dispatch timer.
  App& Start() {
    app_ = std::make_unique<App>(&screen_, &bank_, dir_.path());
    app_->OnCreate();
    EXPECT_TRUE(app_->OnShow());
    if (screen_.dispatch_pending) app_->OnDispatchTimer();
    return *app_;
  }
  std::string Last() { return screen_.status.empty() ? "" : screen_.status.back(); }
  std::string Response() { return ReadFile(File("response.txt")); }

  testutil::ScopedTempDir dir_;
  testutil::ScopedFakeClock clock_{{2027, 1, 2, 10, 0, 0, 0}};
  HeadlessScreen screen_;
  FakeBank bank_;
  std::unique_ptr<App> app_;
};

const char kSaleRequest[] = "TILL00000000001OPER00000000001C000000001234      777";

TEST_F(CoreTest, RunModeTwoSaleFromRequestToResponse) {
  WritePos("giRunMode=2\r\ngiRunMode2=2\r\n");
  WriteFile(File("request.txt"), kSaleRequest);
  WriteFile(File("response.txt"), "old");
  WriteFile(File("receipt.txt"), "old slip");
  App& app = Start();
  EXPECT_EQ(ReadFile(File("termflag")), "Started\r\n");
  EXPECT_FALSE(platform::FileExists(File("request.txt")));
  EXPECT_FALSE(platform::FileExists(File("receipt.txt")));
  EXPECT_EQ(screen_.label2, "操作员:OPER00000000001 机台号:TILL00000000001 金额:12.34");
  EXPECT_TRUE(screen_.label2_small);  // longer than 42 bytes
  EXPECT_FALSE(screen_.login_visible);
  EXPECT_EQ(app.settings().oper, "OPER00000000001");
  // The sale entry ran through bankall with the request's fields.
  ASSERT_EQ(bank_.bankall_calls, 1);
  EXPECT_TRUE(bank_.response_was_zero);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bank_.request), 110),
            "TILL0000OPER0000000000000001234" + std::string(8 + 12 + 6, ' ') + "777" + std::string(50, ' '));
  std::string r = Response();
  ASSERT_EQ(r.size(), 124u);
  EXPECT_EQ(r.substr(0, 2), "00");
  EXPECT_EQ(r.substr(2, 12), "000000001234");
  EXPECT_EQ(r.substr(14, 19), "622202******1234   ");
  EXPECT_EQ(r.substr(64, 3), "777");
  EXPECT_EQ(r.substr(96, 6), "000042");
  EXPECT_EQ(Last(), "消费:交易成功");
  EXPECT_TRUE(screen_.close_requested);  // giCloseMode 1
  app.OnDestroy();
  EXPECT_EQ(Response(), r);  // never replaced by the cancel response
  EXPECT_EQ(ReadFile(File("termflag")), "Terminated\r\n");
}

TEST_F(CoreTest, RequestTypesEnableAndDispatch) {
  const struct {
    char type;
    const char* answer;
    int bankall, banktrans;
    const char* status;
  } cases[] = {
      {'D', ",000123", 1, 0, "消费撤销:交易成功"},  // the preset amount kept
      {'D', "ESC", 0, 0, "输入无效或者取消交易"},
      {'R', "123456789012,0102", 0, 0, "超过最大退货金额"},  // RefundMaxAmt 0
      {'I', "", 0, 1, "余额查询:交易成功"},
      {'E', "", 0, 0, ""},
  };
  // The void and refund entries carry the transtype.ini names, so they run
  // through bankall.
  WriteFile(File("TransConfig.ini"),
            "[消费]\r\nTransType=000\r\n[消费撤销]\r\nTransType=001\r\nDialogType=2\r\n"
            "[退货]\r\nTransType=002\r\nDialogType=3\r\n[余额查询]\r\nTransType=003\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    if (app_) app_->OnDestroy();  // the last run ended (it answered its request)
    screen_ = HeadlessScreen();
    bank_ = FakeBank();
    WritePos("giRunMode=2\r\ngiCloseMode=3\r\n");
    std::string req = kSaleRequest;
    req[30] = c.type;
    WriteFile(File("request.txt"), req);
    screen_.answers.push_back(c.answer);
    Start();
    EXPECT_EQ(bank_.bankall_calls, c.bankall);
    EXPECT_EQ(bank_.banktrans_calls, c.banktrans);
    if (*c.status) {
      EXPECT_EQ(Last(), c.status);
    }
    if (c.type == 'D' && c.bankall) {
      EXPECT_EQ(screen_.dialogs, std::vector<std::string>{"撤销交易"});
      EXPECT_EQ(std::string(bank_.request.amount, 12), "000000001234");
      EXPECT_EQ(std::string(bank_.request.old_trace, 6), "000123");
      EXPECT_EQ(std::string(bank_.request.trans, 3), "001");
    }
  }
}

TEST_F(CoreTest, RefundThroughBankallCarriesTheCurrentYear) {
  WritePos("giRunMode=2\r\nRefundMaxAmt=100000\r\n");
  std::string req = kSaleRequest;
  req[30] = 'R';
  WriteFile(File("request.txt"), req);
  screen_.answers.push_back("123456789012,1230");
  App& app = Start();
  ASSERT_EQ(bank_.bankall_calls, 1);
  EXPECT_EQ(std::string(bank_.request.old_date, 8), "20271230");
  EXPECT_EQ(std::string(bank_.request.old_reference, 12), "123456789012");
  EXPECT_EQ(std::string(bank_.request.amount, 12), "000000001234");
  EXPECT_EQ(std::string(bank_.request.trans, 3), "002");
  EXPECT_EQ(Response().substr(0, 2), "00");
  // A second refund whose dialog is left with Esc is refused, whatever the
  // first one entered.
  WriteFile(File("request.txt"), req);
  screen_.answers.push_back("ESC");
  app.OnShow();
  app.OnDispatchTimer();
  EXPECT_EQ(Last(), "输入无效或者取消交易");
  EXPECT_EQ(bank_.bankall_calls, 1);
}

TEST_F(CoreTest, RefusedRefundLeavesNoResponseUntilTheEnd) {
  WritePos("giRunMode=2\r\nRefundMaxAmt=1000\r\n");
  std::string req = kSaleRequest;
  req[30] = 'R';
  WriteFile(File("request.txt"), req);
  screen_.answers.push_back("123456789012,1230");
  App& app = Start();
  EXPECT_EQ(Last(), "超过最大退货金额");
  EXPECT_FALSE(platform::FileExists(File("response.txt")));
  app.OnDestroy();
  EXPECT_EQ(Response(), "ER000000000000" + std::string(50, ' ') + "777" + std::string(57, ' '));
}

// The request's operator goes into pos.ini when the program ends: one that
// holds a line break or a NUL would write lines of its own there. The
// request is refused at once, the cashier told, the till answered.
TEST_F(CoreTest, OperatorThatWouldBreakPosIniIsRefused) {
  const std::string opers[] = {"OP\r\n[TERMINF]\r\n", "OPER\ngbIssignon", std::string("OPER\0", 5) + "0000000001"};
  for (const std::string& oper : opers) {
    SCOPED_TRACE(testutil::Hex(oper));
    ASSERT_EQ(oper.size(), 15u);
    screen_ = HeadlessScreen();
    bank_ = FakeBank();
    platform::RemoveFile(File("response.txt"));
    WritePos("giRunMode=2\r\ngiCloseMode=3\r\ngsaOper=007\r\n");
    const std::string pos = ReadFile(File("pos.ini"));
    std::string req = kSaleRequest;
    req.replace(15, 15, oper);
    WriteFile(File("request.txt"), req);
    App& app = Start();
    EXPECT_EQ(bank_.bankall_calls + bank_.banktrans_calls, 0);
    EXPECT_EQ(screen_.message_boxes,
              std::vector<std::string>{"提示: 请求文件中的操作员号含回车、换行或空字符,交易取消"});
    EXPECT_EQ(Last(), "操作员号无效,交易取消");
    EXPECT_EQ(app.settings().oper, "007");
    EXPECT_EQ(Response(), "ER000000000000" + std::string(50, ' ') + "777" + std::string(57, ' '));
    app.OnDestroy();
    EXPECT_EQ(ReadFile(File("pos.ini")), pos);
  }
  // Every other writer of the program refuses such a value too.
  EXPECT_FALSE(WriteIniString(File("pos.ini"), "TERMINF", "gsaOper", "A\r\nB"));
  EXPECT_TRUE(WriteIniString(File("pos.ini"), "TERMINF", "gsaOper", "A B"));
}

TEST_F(CoreTest, BanktransRefusalsNeverCallTheBank) {
  const struct {
    int page;
    const char* key;
    const char* answer;
    const char* refund_max;
    const char* status;
  } cases[] = {
      {1, "1", "", "0", "交易配置错误"},  // TransType "99"
      {1, "2", "", "0", "交易配置错误"},  // TransType "0x1"
      {1, "3", "", "0", "交易配置错误"},  // DialogType "x"
      {0, "1", "ESC", "0", "金额无效"},
      {0, "1", "0", "0", "金额无效"},
      {0, "2", "ESC", "0", "输入无效或者取消交易"},
      {0, "3", "1,123456789012,1230", "0", "超过最大退货金额"},
      {0, "3", "1,12345678901", "100", "输入无效或者取消交易"},
      {0, "8", "ESC", "0", "输入无效或者取消交易"},
      {0, "9", "100", "0", "输入无效或者取消交易"},  // no Lumo code
      {0, "10", "ESC", "0", "输入无效或者取消交易"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + c.key);
    screen_ = HeadlessScreen();
    WritePos(std::string("CANREF=1\r\nRefundMaxAmt=") + c.refund_max + "\r\n");
    App& app = Start();
    if (c.page == 1) app.OnPageButton(0, 0);
    screen_.answers.push_back(c.answer);
    app.OnKeyPress(13, Control::kNumberEntry, c.key);
    EXPECT_EQ(Last(), c.status);
    EXPECT_EQ(bank_.banktrans_calls, 0);
    // The menu is unlocked again.
    EXPECT_TRUE(screen_.menu.buttons[0][0].enabled);
  }
}

TEST_F(CoreTest, BanktransBlockAndOutcomes) {
  WritePos("gsaOper=1234567890123456789\r\n");  // cut to 15
  const struct {
    const char* entry_key;
    int ret;
    std::string code;
    const char* text;
    const char* status;
    bool signed_on_after;
  } cases[] = {
      {"4", 0, "00", "", "余额查询:交易成功", true},
      {"4", -1, "ZB", "", "余额查询返回:ZB(-1)", true},
      {"4", 0, "ZB", "", "余额查询返回:ZB(0)", true},
      {"4", 0, std::string("00\0", 3), "", "余额查询:交易成功", true},
      {"4", 0, "00X", "", "余额查询返回:00X(0)", true},
      {"4", 0, "51", " 余额不足 ", "余额查询返回:51余额不足(0)", true},
      {"6", 0, "00", "", "签退:交易成功", false},
      {"7", 0, "00", "", "全量结算:交易成功", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    WritePos("gsaOper=1234567890123456789\r\n");
    screen_ = HeadlessScreen();
    bank_ = FakeBank();
    bank_.ret = c.ret;
    bank_.code = c.code;
    bank_.text = c.text;
    App& app = Start();
    screen_.number_entry = c.entry_key;
    app.OnKeyPress(13, Control::kNumberEntry, c.entry_key);
    EXPECT_EQ(Last(), c.status);
    EXPECT_EQ(app.signed_on(), c.signed_on_after);
    ASSERT_EQ(bank_.banktrans_calls, 1);
    EXPECT_EQ(bank_.dirs[0], dir_.path());
    EXPECT_STREQ(bank_.block.oper, "123456789012345");
    EXPECT_STREQ(bank_.block.till, "00000");
    EXPECT_STREQ(bank_.block.resp_code, "ZB");
    app.OnDestroy();
    EXPECT_NE(ReadFile(File("pos.ini")).find(c.signed_on_after ? "gbIssignon=1" : "gbIssignon=2"), std::string::npos);
  }
  EXPECT_EQ(records::GetTransType(bank_.block), 6);
}

TEST_F(CoreTest, AmountDialogSetsTheBlockAmount) {
  App& app = Start();
  screen_.answers.push_back("1234");
  app.OnKeyPress(13, Control::kNumberEntry, "1");
  EXPECT_STREQ(bank_.block.amount, "000000001234");
  EXPECT_EQ(records::GetTransType(bank_.block), 0);
  screen_.answers.push_back("77");  // reprint voucher
  app.OnKeyPress(13, Control::kNumberEntry, "8");
  EXPECT_STREQ(bank_.block.old_voucher, "000077");
  EXPECT_EQ(records::GetTransType(bank_.block), 10);
  screen_.answers.push_back("100,8899");  // Lumo
  app.OnKeyPress(13, Control::kNumberEntry, "9");
  EXPECT_STREQ(bank_.block.amount, "000000000100");
  EXPECT_STREQ(bank_.block.lumo_code, "8899");
  screen_.answers.push_back("A|B#");  // industry information gates the call only
  app.OnKeyPress(13, Control::kNumberEntry, "10");
  EXPECT_EQ(records::GetTransType(bank_.block), 21);
  EXPECT_EQ(bank_.banktrans_calls, 4);
  EXPECT_EQ(screen_.dialogs,
            (std::vector<std::string>{"请输入交易金额", "选择重打签购单", "Lumo交易", "行业信息输入框"}));
}

TEST_F(CoreTest, FocusWatchAndHotKey) {
  const struct {
    const char* pos;
    bool focus_loss;  // else the hot key
    bool closed, hidden;
    int front_calls;  // beyond the show's own
  } cases[] = {
      {"giNOFOCUS=0\r\ngiCloseMode=1\r\n", true, true, false, 0},
      {"giNOFOCUS=0\r\ngiCloseMode=3\r\n", true, false, false, 0},
      {"giNOFOCUS=1\r\n", true, false, false, 1},
      {"giNOFOCUS=7\r\n", true, false, false, 0},
      {"giCloseMode=2\r\n", false, false, true, 0},
      {"giCloseMode=3\r\n", false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    screen_ = HeadlessScreen();
    WritePos(c.pos);
    App& app = Start();
    int front = screen_.front_calls;
    if (c.focus_loss) {
      app.OnFocusTick(true);  // tillora active: nothing
      EXPECT_FALSE(screen_.close_requested);
      app.OnFocusTick(false);
    } else {
      app.OnHotKey();
    }
    EXPECT_EQ(screen_.close_requested, c.closed);
    EXPECT_EQ(screen_.hidden, c.hidden);
    EXPECT_EQ(screen_.front_calls - front, c.front_calls);
    EXPECT_FALSE(platform::FileExists(File("response.txt")));  // run mode 1 writes none
  }
}

TEST_F(CoreTest, SignOn) {
  WritePos("gbIssignon=0\r\n");
  App& app = Start();
  EXPECT_FALSE(app.signed_on());
  // Only the sign-on entry answers.
  app.OnKeyPress(13, Control::kNumberEntry, "1");
  EXPECT_EQ(Last(), "选择交易类型错误！");
  // In run mode 1 the sign-on entry leads to the login fields.
  app.OnKeyPress(13, Control::kNumberEntry, "5");
  EXPECT_EQ(Last(), "请输入操作员号！");
  EXPECT_EQ(screen_.focus, Control::kOperator);
  EXPECT_FALSE(screen_.menu.buttons[0][4].enabled);
  app.OnKeyPress(13, Control::kOperator, "  ");
  EXPECT_EQ(screen_.focus, Control::kOperator);
  app.OnKeyPress(13, Control::kOperator, "777");
  EXPECT_EQ(Last(), "请输入操作员密码");
  EXPECT_EQ(screen_.focus, Control::kPassword);
  app.OnKeyPress('x', Control::kPassword, "");
  EXPECT_TRUE(screen_.status.empty());
  app.OnKeyPress(13, Control::kPassword, "x");
  EXPECT_EQ(Last(), "终端签到:交易成功");
  EXPECT_TRUE(app.signed_on());
  EXPECT_STREQ(bank_.block.oper, "001");  // gsaOper, not the typed number
  EXPECT_EQ(records::GetTransType(bank_.block), 5);
  EXPECT_TRUE(screen_.close_requested);
  app.OnDestroy();
  EXPECT_NE(ReadFile(File("pos.ini")).find("gbIssignon=1"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(File("response.txt")));
}

TEST_F(CoreTest, SignOnNotConfigured) {
  WriteFile(File("TransConfig.ini"), "[消费]\r\nTransType=000\r\n");
  App& app = Start();
  app.OnKeyPress(13, Control::kPassword, "");
  EXPECT_EQ(Last(), "签到交易未配置，请联系Vekora技术支持！");
  EXPECT_FALSE(screen_.menu.buttons[0][0].enabled);  // stays locked
  EXPECT_EQ(bank_.banktrans_calls, 0);
}

TEST_F(CoreTest, CloseRules) {
  const struct {
    CloseEvent e;
    int mode;
    CloseAction a;
  } cases[] = {
      {CloseEvent::kEsc, 1, CloseAction::kClose},         {CloseEvent::kEsc, 2, CloseAction::kHide},
      {CloseEvent::kEsc, 3, CloseAction::kClose},         {CloseEvent::kEsc, 4, CloseAction::kStay},
      {CloseEvent::kSuccess, 3, CloseAction::kStay},      {CloseEvent::kFocusLoss, 2, CloseAction::kHide},
      {CloseEvent::kHotKey, 3, CloseAction::kStay},       {CloseEvent::kCloseButton, 2, CloseAction::kClose},
      {CloseEvent::kCloseButton, 9, CloseAction::kClose},
  };
  for (const auto& c : cases) EXPECT_EQ(CloseRule(c.e, c.mode), c.a) << static_cast<int>(c.e) << c.mode;
}

TEST_F(CoreTest, EscWithoutRequestWritesTheCancelResponseOnce) {
  WritePos("giRunMode=2\r\ngiCloseMode=2\r\n");
  WriteFile(File("key.Ini"), "[KEY]\r\n13=27\r\n107=%\r\n");
  WriteFile(File("track.ini"), "[TRACK]\r\nTrack2Data=6222\r\nOther=1\r\n[TRACE]\r\nlnTrk2Len=4\r\n");
  App& app = Start();
  EXPECT_EQ(app.OnKeyPress(107, Control::kNumberEntry, ""), 107);
  app.OnKeyPress(13, Control::kNumberEntry, "");  // Enter remapped to Esc
  EXPECT_EQ(Response(), "ER000000000000" + std::string(50, ' ') + "000" + std::string(57, ' '));
  EXPECT_TRUE(screen_.hidden);
  EXPECT_EQ(ReadFile(File("track.ini")), "[TRACK]\r\nOther=1\r\n[TRACE]\r\n");
  // A response that is there is never replaced; once the till took it, a
  // give-up while hidden writes it again.
  WriteFile(File("response.txt"), "result");
  app.OnFocusTick(false);
  EXPECT_EQ(Response(), "result");
  platform::RemoveFile(File("response.txt"));
  app.OnFocusTick(false);
  EXPECT_EQ(Response().substr(0, 2), "ER");
  app.OnFocusTick(true);
}

TEST_F(CoreTest, ResponseThatCannotBeWrittenIsReported) {
  WritePos("giRunMode=2\r\n");
  WriteFile(File("vekconfig.ini"), "[FILEPATH]\r\nRESPONSE=missing\\response.txt\r\n");
  App& app = Start();
  app.OnKeyPress(27, Control::kNumberEntry, "");
  EXPECT_EQ(Last().rfind("写应答文件失败:", 0), 0u) << Last();
  EXPECT_TRUE(screen_.close_requested);
}

TEST_F(CoreTest, ShowRefusals) {
  HeadlessScreen screen;
  FakeBank bank;
  App top(&screen, &bank, platform::PathSeparator() == '\\' ? "C:" : "");
  top.OnCreate();
  EXPECT_FALSE(top.OnShow());
  EXPECT_TRUE(screen.close_requested);
  ASSERT_EQ(screen.message_boxes.size(), 1u);
  EXPECT_EQ(screen.message_boxes[0].rfind("提示: 您必须将应用程序置于至少两级目录以下！\n当前目录【", 0), 0u);

  // A receipt.txt that cannot be deleted (a folder with a file in it).
  platform::CreateDirectories(File("receipt.txt"));
  WriteFile(platform::JoinPath(File("receipt.txt"), "x"), "x");
  app_ = std::make_unique<App>(&screen_, &bank_, dir_.path());
  app_->OnCreate();
  EXPECT_FALSE(app_->OnShow());
  EXPECT_EQ(screen_.message_boxes, std::vector<std::string>{"提示: 清除上笔签购单失败"});

  // The same for the response file, in run mode 1 too.
  testutil::ScopedTempDir dir2;
  platform::CreateDirectories(dir2.File("response.txt"));
  WriteFile(platform::JoinPath(dir2.File("response.txt"), "x"), "x");
  HeadlessScreen screen2;
  App app2(&screen2, &bank_, dir2.path());
  app2.OnCreate();
  EXPECT_FALSE(app2.OnShow());
  EXPECT_EQ(screen2.message_boxes, std::vector<std::string>{"提示: 清除接口文件失败"});
  EXPECT_TRUE(screen2.close_requested);
}

TEST_F(CoreTest, CreateSequence) {
  WritePos("giFOCUS=0x3\r\nCLOSEKEY=abc\r\ngiCloseMode=zz\r\n");
  screen_.hot_key_ok = false;
  App app(&screen_, &bank_, dir_.path());
  app.OnCreate();
  EXPECT_EQ(screen_.focus_timer_ms, 3000);  // 0x3 seconds
  EXPECT_EQ(app.settings().close_key, 0);
  EXPECT_EQ(app.settings().close_mode, 1);
  EXPECT_EQ(screen_.message_boxes, std::vector<std::string>{": Set Hot Key Fail"});
  EXPECT_EQ(screen_.status, (std::vector<std::string>{"操作提示:", "请按数字键选择交易", "按确认键确认..."}));
  EXPECT_EQ(screen_.caption, "Vekora收银软件 电子签名版：V2.0.2");
}

TEST_F(CoreTest, NumberEntryAndPages) {
  std::string config;
  for (int i = 1; i <= 12; ++i)
    config += "[交易" + std::to_string(i) + "]\r\nTransType=1" + std::to_string(10 + i) + "\r\n";
  WriteFile(File("TransConfig.ini"), config);
  App& app = Start();
  app.OnKeyPress(13, Control::kNumberEntry, "");
  EXPECT_EQ(Last(), "请输入正确的交易类型");
  app.OnKeyPress(13, Control::kNumberEntry, "  ");
  EXPECT_EQ(Last(), "请输入正确的交易类型");
  app.OnKeyPress(13, Control::kNumberEntry, "10");
  EXPECT_EQ(records::GetTransType(bank_.block), 120);
  app.OnKeyPress(13, Control::kNumberEntry, "11");
  EXPECT_EQ(screen_.menu.visible_page, 1);
  app.OnKeyPress(13, Control::kNumberEntry, "3");
  EXPECT_EQ(Last(), "选择交易类型错误！");  // a filler on page 2
  app.OnKeyPress(13, Control::kNumberEntry, " 2 ");
  EXPECT_EQ(records::GetTransType(bank_.block), 122);
  EXPECT_EQ(screen_.number_entry, "");
  app.OnKeyPress(13, Control::kNumberEntry, "12");  // "12 关闭" with 11 to 20 entries
  EXPECT_TRUE(screen_.close_requested);
}

TEST_F(CoreTest, SlipPrinting) {
  WritePos("rdxPrintMode=1\r\ngiPauseTime=2\r\ngiLeftMargin=7\r\ngiReportLength=150\r\ngiFontSize=12\r\n");
  App& app = Start();
  // The bank library leaves the slip; tillora prints it after the call.
  WriteFile(File("receipt.txt"), "商户存根\r\nPAUSE\r\n持卡人存根\r\nPAUSE\r\n");
  app.OnKeyPress(13, Control::kNumberEntry, "4");
  ASSERT_EQ(screen_.printed.size(), 3u);
  EXPECT_EQ(screen_.printed[0].lines, std::vector<std::string>{"商户存根"});
  EXPECT_EQ(screen_.printed[1].lines, std::vector<std::string>{"持卡人存根"});
  EXPECT_TRUE(screen_.printed[2].lines.empty());
  EXPECT_EQ(screen_.printed[0].left_margin_mm, 7);
  EXPECT_EQ(screen_.printed[0].page_length_mm, 150);
  EXPECT_EQ(screen_.printed[0].font_size_pt, 12);
  EXPECT_EQ(clock_.sleeps_, (std::vector<int>{2000, 2000}));
  platform::RemoveFile(File("receipt.txt"));
  screen_.close_requested = false;
  app.OnKeyPress(13, Control::kNumberEntry, "4");
  EXPECT_EQ(screen_.status[screen_.status.size() - 2], "签购单文件不存在,请检查");
  EXPECT_EQ(Last(), "余额查询:交易成功");
}

}  // namespace
}  // namespace tillora

namespace tillora {
namespace {

// The place of an entry on the first page.
int PlaceOf(const HeadlessScreen& screen, const std::string& entry) {
  for (int place = 0; place < kPlacesPerPage; ++place) {
    if (screen.menu.buttons[0][place].entry == entry) return place;
  }
  return -1;
}

// After failed bank calls the give-up tells the till the code that matters
// most: one after which money may have moved stays over a later refusal.
TEST_F(CoreTest, GiveUpAfterFailedCallsTellsTheirCode) {
  const struct {
    std::vector<std::string> codes;  // one bankall call each
    const char* told;
  } cases[] = {
      {{"51"}, "51"},       {{"Y5", "51"}, "Y5"}, {{"51", "Z0"}, "Z0"}, {{"ZX", "55"}, "ZX"},
      {{"Y8", "ER"}, "Y8"}, {{"55", "51"}, "51"}, {{""}, "Y5"},         {{"ZB"}, "ZB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    if (app_) app_->OnDestroy();
    screen_ = HeadlessScreen();
    bank_ = FakeBank();
    bank_.codes = c.codes;
    WritePos("giRunMode=2\r\ngiCloseMode=3\r\n");
    WriteFile(File("request.txt"), kSaleRequest);
    App& app = Start();
    for (size_t i = 1; i < c.codes.size(); ++i) app.OnMenuButton(0, PlaceOf(screen_, "消费"));
    ASSERT_EQ(bank_.bankall_calls, static_cast<int>(c.codes.size()));
    EXPECT_FALSE(platform::FileExists(File("response.txt")));
    app.OnKeyPress(27, Control::kNumberEntry, "");
    EXPECT_EQ(Response(), c.told + std::string(c.told[1] ? "" : " ") + "000000000000" + std::string(50, ' ') + "777" +
                              std::string(57, ' '));
  }
  // A new show starts afresh: no call yet, a give-up is a cancel.
  app_->OnDestroy();
  WriteFile(File("request.txt"), kSaleRequest);
  app_ = std::make_unique<App>(&screen_, &bank_, dir_.path());
  app_->OnCreate();
  app_->OnShow();
  app_->OnKeyPress(27, Control::kNumberEntry, "");
  EXPECT_EQ(Response().substr(0, 2), "ER");
}

// An approval whose response cannot be written is held: the cashier is told,
// and the next give-up writes it, never a cancel.
TEST_F(CoreTest, ApprovalThatCannotBeWrittenIsNeverCancelled) {
  WritePos("giRunMode=2\r\ngiCloseMode=3\r\n");
  WriteFile(File("vekconfig.ini"), "[FILEPATH]\r\nRESPONSE=later\\response.txt\r\n");
  WriteFile(File("request.txt"), kSaleRequest);
  App& app = Start();
  ASSERT_EQ(bank_.bankall_calls, 1);
  EXPECT_EQ(Last().rfind("ERROR:", 0), 0u) << Last();
  ASSERT_EQ(screen_.message_boxes.size(), 1u);
  app.OnKeyPress(27, Control::kNumberEntry, "");  // still no folder
  platform::CreateDirectories(File("later"));
  app.OnKeyPress(27, Control::kNumberEntry, "");
  std::string r = ReadFile(platform::JoinPath(File("later"), "response.txt"));
  EXPECT_EQ(r.substr(0, 14), "00000000001234") << r;
  EXPECT_EQ(r.substr(64, 3), "777");
  EXPECT_FALSE(platform::FileExists(File("request.txt.pending")));
  app.OnDestroy();
  EXPECT_EQ(ReadFile(platform::JoinPath(File("later"), "response.txt")), r);
}

// A 288-byte journal record with the fields recovery reads.
std::string JournalRecord(const char* amount, const char* mmdd, const char* hhmmss, const char* code = "00") {
  std::string r(288, ' ');
  r.replace(80, 12, amount);
  r.replace(92, 6, "000777");
  r.replace(98, 6, hhmmss);
  r.replace(104, 4, mmdd);
  r.replace(116, 12, "REF000000777");
  r.replace(134, 2, code);
  r.replace(136, 8, "TERM0001");
  r.replace(144, 15, "MERCHANT0000001");
  r.replace(186, 6, "000009");
  return r;
}

// A program that ended mid-sale (no destroy, no response) answers the kept
// request at its next start: the approval from the journal when this call's
// record is there, else Y5; the new request waits for the next show.
TEST_F(CoreTest, KeptRequestIsAnsweredAtTheNextStart) {
  const std::string before = JournalRecord("000000001234", "0102", "095000");
  const struct {
    std::string appended;  // journal records written during the call
    const char* told;
  } cases[] = {
      {JournalRecord("000000001234", "0102", "100000"), "00"},
      {JournalRecord("000000001234", "0102", "095900"), "00"},  // host clock a minute behind
      {"", "Y5"},                                               // only the earlier sale's record
      {JournalRecord("000000009999", "0102", "100000"), "Y5"},  // another amount
      {JournalRecord("000000001234", "0102", "100000", "51"), "Y5"},
      {JournalRecord("000000001234", "0101", "100000"), "Y5"},                 // a day old
      {JournalRecord("000000001234", "0102", "100000").substr(0, 200), "Y5"},  // torn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    screen_ = HeadlessScreen();
    WritePos("giRunMode=2\r\n");
    WriteFile(File("tradelog"), before);
    WriteFile(File("request.txt"), kSaleRequest);
    platform::RemoveFile(File("response.txt"));
    {
      App dying(&screen_, &bank_, dir_.path());
      dying.OnCreate();
      ASSERT_TRUE(dying.OnShow());  // read; the call never returns
    }
    EXPECT_TRUE(platform::FileExists(File("request.txt.pending")));
    WriteFile(File("tradelog"), before + c.appended);
    std::string next = kSaleRequest;
    next.replace(49, 3, "888");
    WriteFile(File("request.txt"), next);
    bank_ = FakeBank();
    App& app = Start();
    std::string r = Response();
    ASSERT_EQ(r.size(), 124u);
    EXPECT_EQ(r.substr(0, 2), c.told);
    EXPECT_EQ(r.substr(64, 3), "777");
    if (std::string(c.told) == "00") {
      EXPECT_EQ(r.substr(2, 12), "000000001234");
      EXPECT_EQ(r.substr(67, 35), "MERCHANT0000001TERM0001000009000777");
      EXPECT_EQ(r.substr(102, 16), "REF0000007770102");
    } else {
      EXPECT_EQ(r.substr(2, 12), "000000000000");
    }
    EXPECT_EQ(bank_.bankall_calls, 0);
    EXPECT_FALSE(platform::FileExists(File("request.txt.pending")));
    EXPECT_TRUE(platform::FileExists(File("request.txt")));
    app.OnDestroy();
    EXPECT_EQ(Response(), r);
    app_.reset();
  }
}

// A show that arrives during a bank call (a second start) waits for the
// call's end: the call answers its own request, then the window shows; the
// till's answer stays and a new request waits for the next show.
TEST_F(CoreTest, ShowDuringBankCallWaitsForItsEnd) {
  WritePos("giRunMode=2\r\ngiCloseMode=3\r\n");
  WriteFile(File("request.txt"), kSaleRequest);
  std::string next = kSaleRequest;
  next.replace(49, 3, "888");
  int fronts_in_call = -1;
  bank_.during_call = [&] {
    WriteFile(File("request.txt"), next);
    app_->OnShow();
    fronts_in_call = screen_.front_calls;
  };
  app_ = std::make_unique<App>(&screen_, &bank_, dir_.path());
  app_->OnCreate();
  ASSERT_TRUE(app_->OnShow());
  int fronts_before = screen_.front_calls;
  app_->OnDispatchTimer();
  EXPECT_EQ(fronts_in_call, fronts_before);       // nothing of the show inside the call
  EXPECT_GT(screen_.front_calls, fronts_before);  // it ran afterwards
  EXPECT_EQ(bank_.bankall_calls, 1);
  std::string r = Response();
  EXPECT_EQ(r.substr(0, 2), "00");
  EXPECT_EQ(r.substr(64, 3), "777");
  EXPECT_EQ(ReadFile(File("request.txt")), next);
}

}  // namespace
}  // namespace tillora

namespace tillora {
namespace {

// The program's end writes two keys into pos.ini: a file it could not read
// whole keeps every byte, and the cashier is told.
TEST_F(CoreTest, PosIniThatCannotBeReadWholeKeepsItsContent) {
  // Bigger than the program reads: a rewrite from the read part would drop
  // the rest.
  std::string big = "[TERMINF]\r\ngbIssignon=1\r\n;" + std::string(kMaxFileBytes, 'x') + "\r\n[TILL]\r\nkeep=1\r\n";
  WriteFile(File("pos.ini"), big);
  App& app = Start();
  app.OnDestroy();
  EXPECT_EQ(ReadFile(File("pos.ini")), big);
  EXPECT_EQ(Last().rfind("ERROR:", 0), 0u) << Last();
}

}  // namespace
}  // namespace tillora
