// tillora.exe in a real window: started in a program folder, driven by
// posted keys and read back through window messages from this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit.h"
#include "tillora/win/control_ids.h"
#include "tillora/win/gbk.h"
#include "window_driver.h"

namespace {

using tilltest::Child;
using tilltest::FindTopWindow;
using tilltest::PostDigits;
using tilltest::PostKey;
using tilltest::Text;
using tilltest::Till;
using tilltest::WaitFor;

constexpr int kF12 = 123;

// Twelve entries: two menu pages; every dialog type once.
const char kTransConfig[] =
    "[消费]\r\nTransType=000\r\nDialogType=1\r\n"
    "[消费撤销]\r\nTransType=001\r\nDialogType=2\r\n"
    "[退货]\r\nTransType=002\r\nDialogType=3\r\n"
    "[余额查询]\r\nTransType=003\r\nDialogType=0\r\n"
    "[终端签到]\r\nTransType=005\r\nDialogType=0\r\n"
    "[重打签购单]\r\nTransType=010\r\nDialogType=4\r\n"
    "[Lumo消费]\r\nTransType=020\r\nDialogType=5\r\n"
    "[行业消费]\r\nTransType=021\r\nDialogType=6\r\n"
    "[签退]\r\nTransType=008\r\nDialogType=0\r\n"
    "[全量结算]\r\nTransType=009\r\nDialogType=0\r\n"
    "[预授权]\r\nTransType=011\r\nDialogType=1\r\n"
    "[预授权撤销]\r\nTransType=012\r\nDialogType=2\r\n";

std::string PosIni(int close_mode, const std::string& signed_on = "1", const std::string& more = "") {
  return "[TERMINF]\r\ngiCloseMode=" + std::to_string(close_mode) + "\r\ngbIssignon=" + signed_on +
         "\r\nCLOSEKEY=" + std::to_string(kF12) + "\r\nCANREF=1\r\ngiFOCUS=0\r\n" + more;
}

// A till folder with the twelve entries and the given pos.ini.
void Configure(Till& till, const std::string& pos_ini) {
  till.Write("pos.ini", pos_ini);
  till.Write("TransConfig.ini", kTransConfig);
}

HWND Number(const Till& till) { return Child(till.main(), tillora::win::kIdNumber); }
std::string Status(const Till& till) { return Text(Child(till.main(), tillora::win::kIdStatus)); }
bool Visible(HWND window) { return window != nullptr && IsWindowVisible(window); }
// termflag without its line end.
std::string Flag(const Till& till) { return testkit::Trimmed(till.Read("termflag"), " \r\n"); }

TEST(TilloraWindowTest, ScreenMainWindowLayoutAndPages) {
  Till till;
  Configure(till, PosIni(1));
  ASSERT_TRUE(till.Start());
  HWND main = till.main();
  EXPECT_EQ(Text(main), "Vekora收银软件 电子签名版：V2.0.2");
  LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_SYSMENU) << "no border icons";
  EXPECT_TRUE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Centred on the screen.
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 2);

  EXPECT_EQ(Status(till), "操作提示:\r\n请按数字键选择交易\r\n按确认键确认...");
  EXPECT_EQ(Text(Child(main, tillora::win::kIdOper + tillora::win::kLabelOffset)), "操作员:");
  EXPECT_EQ(Text(Child(main, tillora::win::kIdPwd + tillora::win::kLabelOffset)), "密码:");
  EXPECT_EQ(Text(Child(main, tillora::win::kIdNumber + tillora::win::kLabelOffset)), "请选择交易");
  EXPECT_EQ(SendMessageW(Child(main, tillora::win::kIdOper), EM_GETLIMITTEXT, 0, 0), 15);
  EXPECT_EQ(SendMessageW(Child(main, tillora::win::kIdPwd), EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_EQ(tilltest::Focused(main), Number(till));

  // Page 1: entries 1 to 10, page buttons in the last two cells.
  HWND page0 = Child(main, tillora::win::kIdPage0), page1 = Child(main, tillora::win::kIdPage0 + 1);
  EXPECT_TRUE(Visible(page0));
  EXPECT_FALSE(Visible(page1));
  EXPECT_EQ(Text(Child(main, tillora::win::kIdMenuButton0)), "1 消费");
  EXPECT_EQ(Text(Child(main, tillora::win::kIdMenuButton0 + 9)), "10 全量结算");
  EXPECT_EQ(Text(Child(main, tillora::win::kIdPageButton0)), "11 下一页");
  EXPECT_EQ(Text(Child(main, tillora::win::kIdPageButton0 + 1)), "12 关闭");
  // Every button lies inside its page, 4 columns by 3 rows.
  RECT page_rect;
  GetWindowRect(page0, &page_rect);
  for (int k = 0; k < 10; ++k) {
    RECT b;
    GetWindowRect(Child(page0, tillora::win::kIdMenuButton0 + k), &b);
    EXPECT_GE(b.left, page_rect.left) << k;
    EXPECT_LE(b.right, page_rect.right + 1) << k;
    EXPECT_LE(b.bottom, page_rect.bottom + 1) << k;
  }
  EXPECT_TRUE(tilltest::Screenshot(main, "main-page1"));

  // 11 and Enter: page 2 with two entries and eight fillers.
  PostDigits(Number(till), "11");
  PostKey(Number(till), VK_RETURN, '\r');
  ASSERT_TRUE(WaitFor([&] { return Visible(page1); }, 3000));
  EXPECT_FALSE(Visible(page0));
  EXPECT_EQ(Text(Child(page1, tillora::win::kIdMenuButton0 + 10)), "1 预授权");
  EXPECT_EQ(Text(Child(page1, tillora::win::kIdMenuButton0 + 11)), "2 预授权撤销");
  HWND filler = Child(page1, tillora::win::kIdMenuButton0 + 12);
  EXPECT_EQ(Text(filler), "3 保留");
  EXPECT_FALSE(IsWindowEnabled(filler));
  EXPECT_EQ(Text(Child(page1, tillora::win::kIdPageButton0 + 3)), "12 关闭");
  EXPECT_EQ(Text(Number(till)), "");
  EXPECT_TRUE(tilltest::Screenshot(main, "main-page2"));

  PostKey(Number(till), VK_ESCAPE, 27);
  EXPECT_TRUE(till.WaitExit(5000));
}

// Esc and the close hot key by giCloseMode: the window closes, hides or
// stays. The hot-key rows run in file-interface mode, where the hot key
// writes the cancel response whatever giCloseMode says: with giCloseMode
// 3 that response is the only sign that the key arrived.
TEST(TilloraWindowTest, CloseRules) {
  enum Event { kEsc, kHotKey, kRemappedEnter };
  enum Outcome { kClosed, kHidden, kStays };
  struct Case {
    int mode;
    Event event;
    Outcome outcome;
  } cases[] = {
      {1, kEsc, kClosed},    {2, kEsc, kHidden},   {3, kEsc, kClosed},           {1, kHotKey, kClosed},
      {2, kHotKey, kHidden}, {3, kHotKey, kStays}, {1, kRemappedEnter, kClosed},  // key.Ini maps Enter to Esc
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("giCloseMode " + std::to_string(c.mode) + " event " + std::to_string(c.event));
    Till till;
    bool file_mode = c.event == kHotKey;
    Configure(till, PosIni(c.mode, "2", file_mode ? "giRunMode=2\r\n" : ""));
    if (c.event == kRemappedEnter) till.Write("key.Ini", "[KEY]\r\n13= 27 \r\n49=%\r\n");
    ASSERT_TRUE(till.Start());
    ASSERT_TRUE(WaitFor([&] { return till.Read("termflag").rfind("Started", 0) == 0; }, 3000));
    if (c.event == kEsc) {
      PostKey(Number(till), VK_ESCAPE, 27);
    } else if (c.event == kRemappedEnter) {
      PostDigits(Number(till), "1");  // 49 mapped to "%": unchanged
      ASSERT_TRUE(WaitFor([&] { return Text(Number(till)) == "1"; }, 3000));
      PostKey(Number(till), VK_RETURN, '\r');
    } else {
      // A real key press: the system turns it into the hot-key message.
      ASSERT_FALSE(till.Exists("response.txt"));
      INPUT in[2] = {};
      in[0].type = in[1].type = INPUT_KEYBOARD;
      in[0].ki.wVk = in[1].ki.wVk = kF12;
      in[1].ki.dwFlags = KEYEVENTF_KEYUP;
      ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
      // The cancel response comes before the window closes, hides or stays.
      EXPECT_TRUE(WaitFor([&] { return till.Read("response.txt").size() == 124; }, 3000)) << "no hot key";
      EXPECT_EQ(till.Read("response.txt").substr(0, 14), "ER000000000000");
    }
    switch (c.outcome) {
      case kClosed:
        ASSERT_TRUE(till.WaitExit(5000));
        EXPECT_EQ(Flag(till), "Terminated");
        EXPECT_NE(till.Read("pos.ini").find("gbIssignon=2"), std::string::npos);
        break;
      case kHidden:
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(till.main()); }, 3000));
        EXPECT_TRUE(IsIconic(till.main())) << "hidden means minimised";
        EXPECT_TRUE(till.Running());
        break;
      case kStays:
        Sleep(500);
        EXPECT_TRUE(Visible(till.main()));
        EXPECT_FALSE(IsIconic(till.main()));
        EXPECT_TRUE(till.Running());
        break;
    }
  }
}

// Hiding minimises the window and hands the foreground back to the till;
// a second start brings the hidden copy back through the show sequence,
// restored and in front, and a visible copy in the background to the front.
TEST(TilloraWindowTest, SecondStartBringsHiddenCopyBack) {
  HWND other =
      CreateWindowExW(0, L"STATIC", L"till", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  Till till;
  Configure(till, PosIni(2));
  ASSERT_TRUE(till.Start());
  HWND main = till.main();
  DWORD first = till.pid();
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; }, 3000));
  PostKey(Number(till), VK_ESCAPE, 27);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main); }, 3000));
  EXPECT_TRUE(IsIconic(main));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }, 3000)) << "the till has the foreground";
  till.Write("termflag", "");
  till.Write("receipt.txt", "old slip");

  // The second copy hands over and ends without a window of its own.
  ASSERT_TRUE(till.Start(false));
  DWORD second = till.pid();
  DWORD code = 99;
  EXPECT_TRUE(till.WaitExit(5000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(FindTopWindow(second, tillora::win::kMainClass, "", false), nullptr);
  EXPECT_EQ(tilltest::CountWindows(tillora::win::kMainClass), 1);
  // The first is back through the show sequence.
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main); }, 3000));
  EXPECT_FALSE(IsIconic(main));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; }, 3000));
  EXPECT_EQ(FindTopWindow(first, tillora::win::kMainClass, ""), main);
  EXPECT_TRUE(WaitFor([&] { return Flag(till) == "Started"; }, 3000));
  EXPECT_FALSE(till.Exists("receipt.txt"));
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2) << "centred at its normal size";

  // Visible but behind the till: a further start only brings it forward.
  SetForegroundWindow(other);
  ASSERT_EQ(GetForegroundWindow(), other);
  till.Write("receipt.txt", "slip");
  ASSERT_TRUE(till.Start(false));
  EXPECT_TRUE(till.WaitExit(5000));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; }, 3000));
  EXPECT_TRUE(till.Exists("receipt.txt")) << "no show sequence for a visible window";
  EXPECT_EQ(tilltest::CountWindows(tillora::win::kMainClass), 1);
  PostMessageW(main, WM_CLOSE, 0, 0);
  DestroyWindow(other);
}

// The focus watch with giNOFOCUS 0 gives up when another program is
// active: with giCloseMode 2 tillora hides and, in run mode 2, writes the
// cancel response.
TEST(TilloraWindowTest, FocusWatchHidesWhenAnotherProgramIsActive) {
  Till till;
  Configure(till, "[TERMINF]\r\ngiCloseMode=2\r\ngiRunMode=2\r\ngiFOCUS=1\r\ngiNOFOCUS=0\r\n");
  ASSERT_TRUE(till.Start());
  Sleep(1500);
  EXPECT_TRUE(Visible(till.main())) << "tillora is the active program";
  EXPECT_FALSE(till.Exists("response.txt"));

  HWND other = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"till", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(till.main()); }, 4000));
  EXPECT_TRUE(till.Running());
  std::string response = till.Read("response.txt");
  ASSERT_EQ(response.size(), 124u);
  EXPECT_EQ(response.substr(0, 14), "ER000000000000");
  EXPECT_EQ(response.substr(64, 3), "000");  // no request: type X
  DestroyWindow(other);
  PostMessageW(till.main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(till.WaitExit(5000));
}

// With giNOFOCUS 1 the focus watch brings tillora back to the front
// instead of giving up: no hide (giCloseMode 2), no cancel response.
TEST(TilloraWindowTest, FocusWatchBringsTilloraBack) {
  Till till;
  Configure(till, "[TERMINF]\r\ngiCloseMode=2\r\ngiRunMode=2\r\ngiFOCUS=1\r\ngiNOFOCUS=1\r\n");
  ASSERT_TRUE(till.Start());
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == till.main(); }, 3000));

  HWND other = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"till", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  ASSERT_EQ(GetForegroundWindow(), other);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == till.main(); }, 2500)) << "still in the background";
  EXPECT_TRUE(Visible(till.main()));
  EXPECT_FALSE(till.Exists("response.txt"));
  DestroyWindow(other);
  PostMessageW(till.main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(till.WaitExit(5000));
}

// A close hot key that another program holds: "Set Hot Key Fail", and the
// program runs on.
TEST(TilloraWindowTest, HotKeyTakenElsewhere) {
  ASSERT_TRUE(RegisterHotKey(nullptr, 1, 0, kF12));
  Till till;
  Configure(till, PosIni(1));
  ASSERT_TRUE(till.Start(false));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = FindTopWindow(till.pid(), L"#32770", "")) != nullptr; }, 10000));
  std::string texts;
  for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) texts += Text(c) + "|";
  EXPECT_NE(texts.find("Set Hot Key Fail"), std::string::npos) << texts;
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return FindTopWindow(till.pid(), tillora::win::kMainClass, "") != nullptr; }, 5000));
  UnregisterHotKey(nullptr, 1);
}

// A close asked for while a transaction's dialog is open waits for the
// transaction to end.
TEST(TilloraWindowTest, CloseWaitsForTheRunningTransaction) {
  Till till;
  Configure(till, PosIni(1));
  ASSERT_TRUE(till.Start());
  PostDigits(Number(till), "1");
  PostKey(Number(till), VK_RETURN, '\r');
  HWND dialog = nullptr;
  ASSERT_TRUE(
      WaitFor([&] { return (dialog = FindTopWindow(till.pid(), nullptr, "请输入交易金额")) != nullptr; }, 5000));
  PostMessageW(till.main(), WM_CLOSE, 0, 0);
  Sleep(500);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(till.Running());
  PostKey(tilltest::Focused(dialog), VK_ESCAPE, 27);
  EXPECT_TRUE(till.WaitExit(5000));
  EXPECT_EQ(Flag(till), "Terminated");
}

// A receipt.txt that cannot be deleted ends the program after its message.
TEST(TilloraWindowTest, UndeletableSlipEndsTheProgram) {
  Till till;
  Configure(till, PosIni(1));
  ASSERT_TRUE(CreateDirectoryA(till.File("receipt.txt").c_str(), nullptr));
  ASSERT_TRUE(till.Start(false));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = FindTopWindow(till.pid(), L"#32770", "提示")) != nullptr; }, 10000));
  std::string texts;
  for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) texts += Text(c) + "|";
  EXPECT_NE(texts.find("清除上笔签购单失败"), std::string::npos) << texts;
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(till.WaitExit(5000));
  EXPECT_EQ(Flag(till), "Terminated");
  RemoveDirectoryA(till.File("receipt.txt").c_str());
}

TEST(TilloraWindowTest, NumberEntryRefusesDisabledEntry) {
  Till till;
  Configure(till, PosIni(1, "2"));  // not signed on: only the sign-on entry answers
  ASSERT_TRUE(till.Start());
  HWND sale = Child(till.main(), tillora::win::kIdMenuButton0);
  EXPECT_FALSE(IsWindowEnabled(sale));
  EXPECT_TRUE(IsWindowEnabled(Child(till.main(), tillora::win::kIdMenuButton0 + 4)));  // 5 终端签到

  PostDigits(Number(till), "1");
  PostKey(Number(till), VK_RETURN, '\r');
  EXPECT_TRUE(WaitFor([&] { return Status(till) == "选择交易类型错误！"; }, 3000)) << Status(till);
  EXPECT_EQ(Text(Number(till)), "");
  // Empty entry.
  PostKey(Number(till), VK_RETURN, '\r');
  EXPECT_TRUE(WaitFor([&] { return Status(till) == "请输入正确的交易类型"; }, 3000)) << Status(till);
  // The sign-on entry leads to the login fields.
  PostDigits(Number(till), "5");
  PostKey(Number(till), VK_RETURN, '\r');
  EXPECT_TRUE(WaitFor([&] { return Status(till).find("请输入操作员号！") != std::string::npos; }, 3000))
      << Status(till);
  HWND oper = Child(till.main(), tillora::win::kIdOper);
  EXPECT_EQ(tilltest::Focused(till.main()), oper);
  // An operator number and Enter lead on to the password.
  PostDigits(oper, "12");
  PostKey(oper, VK_RETURN, '\r');
  EXPECT_TRUE(WaitFor([&] { return Status(till) == "请输入操作员密码"; }, 3000)) << Status(till);
  EXPECT_EQ(tilltest::Focused(till.main()), Child(till.main(), tillora::win::kIdPwd));
  EXPECT_EQ(Text(oper), "12");
  PostMessageW(till.main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(till.WaitExit(5000));
}

// Each entry dialog opened from the menu, typed into, captured and left
// with Esc, which refuses the transaction without a bank call.
TEST(TilloraWindowTest, DialogsOnScreen) {
  struct Case {
    const char* number;
    const char* caption;
    const char* label;       // the first field's label
    const char* keys;        // typed into the first focused field
    const char* field_text;  // what that field shows afterwards
    const char* refusal;
    const char* shot;  // screenshot name, or none
  } cases[] = {
      {"1", "请输入交易金额", "请输入交易金额:", "1234", "12.34", "金额无效", "dialog-amount"},
      {"2", "撤销交易", "撤销金额:", "50", "0.50", "输入无效或者取消交易", "dialog-void"},
      {"3", "退货交易", "退货金额:", "7", "0.07", "超过最大退货金额", "dialog-refund"},
      {"6", "选择重打签购单", "原凭证号：", "12a", "12", "输入无效或者取消交易", "dialog-reprint"},
      {"7", "Lumo交易", "金额:", "99", "0.99", "输入无效或者取消交易", "dialog-lumo"},
      {"8", "行业信息输入框", "行业信息:", "3", "3", "输入无效或者取消交易", "dialog-industry"},
      // Opened again: the industry field still holds the text of the last time.
      {"8", "行业信息输入框", "行业信息:", "4", "34", "输入无效或者取消交易", nullptr},
  };
  Till till;
  Configure(till, PosIni(1));
  ASSERT_TRUE(till.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    PostDigits(Number(till), c.number);
    PostKey(Number(till), VK_RETURN, '\r');
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (dialog = FindTopWindow(till.pid(), nullptr, c.caption)) != nullptr; }, 5000));
    HWND field = tilltest::Focused(dialog);
    ASSERT_EQ(field, Child(dialog, tillora::win::kIdField0));
    EXPECT_EQ(Text(Child(dialog, tillora::win::kIdField0 + tillora::win::kLabelOffset)), c.label);
    PostDigits(field, c.keys);
    EXPECT_TRUE(WaitFor([&] { return Text(field) == c.field_text; }, 3000)) << Text(field);
    if (c.shot != nullptr) {
      EXPECT_TRUE(tilltest::Screenshot(dialog, c.shot));
    }
    PostKey(field, VK_ESCAPE, 27);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, 3000));
    EXPECT_TRUE(WaitFor([&] { return Status(till).find(c.refusal) != std::string::npos; }, 3000)) << Status(till);
  }
  PostMessageW(till.main(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(till.WaitExit(5000));
}

}  // namespace
