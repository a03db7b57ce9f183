// Building, sizing and enabling the transaction menu.
#include <gtest/gtest.h>

#include "testutil.h"
#include "tillora/menu.h"

namespace tillora {
namespace {

using testutil::WriteFile;

// Each test gets a fresh folder. allgate.ini exists only if a test writes it. names_ is a default
// TransNames passed to Build and Refresh.
class MenuTest : public ::testing::Test {
 protected:
  testutil::ScopedTempDir dir_;
  std::string config_ = dir_.File("TransConfig.ini");
  std::string allgate_ = dir_.File("allgate.ini");

  // Writes n CRLF sections named prefix plus i, each with TransType 1 followed by 10+i (i=1 gives
  // "[交易1]" and TransType=111). n=0 leaves an empty file.
  void WriteEntries(int n, const char* prefix = "交易") {
    std::string text;
    for (int i = 1; i <= n; ++i)
      text += "[" + std::string(prefix) + std::to_string(i) + "]\r\nTransType=1" + std::to_string(10 + i) + "\r\n";
    WriteFile(config_, text);
  }
  // Absent cells show as "-", so a page reads as ten strings.
  std::vector<std::string> Captions(const Menu& m, int page) {
    std::vector<std::string> out;
    for (const MenuCell& c : m.view().buttons[page]) out.push_back(c.exists ? c.caption : "-");
    return out;
  }
  // Flattens the page buttons page by page into one list of six flags.
  std::vector<bool> PageButtonsEnabled(const Menu& m) {
    std::vector<bool> out;
    for (auto& p : m.view().page_buttons)
      for (const MenuCell& b : p) out.push_back(b.enabled);
    return out;
  }

  TransNames names_;
};

// At most 30 entries fit, on three pages of ten. The last page that is only partly filled is
// padded with disabled "k 保留" fillers, where k is the place 1 to 10. With 0 entries all of page 0
// is fillers, from place 1. With 15 entries page 1 has fillers from place 6, and its second page
// button reads "12 关闭" instead of "12 下一页".
TEST_F(MenuTest, PagesOfTenFillersAndPageButtons) {
  const struct {
    int entries;
    int fillers_page;  // page with fillers, -1 none
    int first_filler;  // place number of the first filler
    const char* more_one_next;
    std::vector<bool> after_build;    // the six page buttons
    std::vector<bool> after_refresh;  // after a lock and a refresh
  } cases[] = {
      {0, 0, 1, "12 下一页", {false, true, false, false, false, true}, {false, true, false, false, false, false}},
      {10, -1, 0, "12 下一页", {false, true, false, false, false, true}, {false, true, false, false, false, false}},
      {15, 1, 6, "12 关闭", {true, true, true, true, false, true}, {true, true, true, true, true, true}},
      {25, 2, 6, "12 下一页", {true, true, true, true, true, true}, {true, true, true, true, true, true}},
      {35, -1, 0, "12 下一页", {true, true, true, true, true, true}, {true, true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    WriteEntries(c.entries);
    Menu m;
    m.Build(config_, allgate_, 1, 1024, names_);
    // Entries beyond 30 are dropped: 35 gives 30.
    EXPECT_EQ(m.entries(), std::min(c.entries, 30));
    EXPECT_EQ(m.view().page_buttons[1][1].caption, c.more_one_next);
    EXPECT_EQ(PageButtonsEnabled(m), c.after_build);
    for (int i = 0; i < 30; ++i) {
      // i/10 is the page and i%10 the place. For example i=14 lands on page 1, place 4, with
      // caption "5 交易15".
      const MenuCell& cell = m.view().buttons[i / 10][i % 10];
      if (i < std::min(c.entries, 30)) {
        EXPECT_EQ(cell.caption, std::to_string(i % 10 + 1) + " 交易" + std::to_string(i + 1));
        EXPECT_EQ(m.op(i), ClickOp::kBanktrans);
      } else if (i / 10 == c.fillers_page) {
        EXPECT_TRUE(cell.filler);
        EXPECT_FALSE(cell.enabled);
        EXPECT_EQ(cell.caption, std::to_string(i % 10 + 1) + " 保留");
      } else {
        EXPECT_FALSE(cell.exists) << i;
      }
    }
    if (c.fillers_page >= 0) {
      EXPECT_EQ(m.view().buttons[c.fillers_page][c.first_filler - 1].caption, std::to_string(c.first_filler) + " 保留");
    }
    // Lock turns all six page buttons off. Refresh turns them back on by the table, which differs
    // from the state after Build for 0, 10 and 15 entries.
    m.Lock();
    EXPECT_EQ(PageButtonsEnabled(m), std::vector<bool>(6, false));
    m.Refresh(true, 1, 2, false, 'X', names_);
    EXPECT_EQ(PageButtonsEnabled(m), c.after_refresh);
  }
}

// MenuSizing maps the longest name in bytes and the screen width to a divisor ×100 and a font
// size. Names of 18 to 20 bytes on 800 or 1000 pixels get a 12-point font. Widths not in the table
// use the nearest listed width below, for example 1100 uses 1024.
TEST_F(MenuTest, SizingByNameLengthAndScreenWidth) {
  const struct {
    int l, s, divisor, font;
  } sizing[] = {
      {2, 800, 200, 14},
      {4, 640, 200, 14},
      {18, 800, 100, 12},
      {20, 800, 100, 12},
      {5, 1024, 100, 14},
      {8, 1024, 190, 14},
      {12, 1366, 195, 14},
      {14, 1440, 185, 14},
      {16, 1680, 200, 14},
      {10, 2560, 310, 14},
      {18, 1024, 115, 14},
      // widths the table does not list: the nearest listed width below
      {2, 900, 200, 14},
      {2, 1100, 220, 14},
      {8, 1300, 255, 14},
      {8, 1500, 270, 14},
      {8, 1800, 310, 14},
      {20, 1000, 100, 12},
  };
  for (const auto& c : sizing) {
    MenuSize m = MenuSizing(c.l, c.s);
    EXPECT_EQ(m.divisor_x100, c.divisor) << c.l << " " << c.s;
    EXPECT_EQ(m.font_size, c.font) << c.l << " " << c.s;
  }
  // The quotient is rounded to the nearest whole number, and exact halves go to the even
  // neighbour: 513.5 gives 514, and 102400/220 = 465.45 gives 465.
  EXPECT_EQ(RoundHalfEven(5125, 10), 512);  // 512.5 to even
  EXPECT_EQ(RoundHalfEven(5135, 10), 514);
  EXPECT_EQ(RoundHalfEven(102400, 220), 465);

  // Names of 4 bytes (two GBK characters) on 1024: W = 1024 / 2.2 = 465.
  WriteFile(config_, "[消费]\r\n[撤销]\r\n");
  Menu m;
  m.Build(config_, allgate_, 1, 1024, names_);
  EXPECT_EQ(m.longest_name(), 4);
  const MenuView& v = m.view();
  // The page is 465 wide and a third as high, 155. The window adds 178 to that.
  EXPECT_EQ(v.page_width, 465);
  EXPECT_EQ(v.page_height, 155);
  EXPECT_EQ(v.window_height, 155 + 178);
  // Twelve places sit row by row on a 4×3 grid of 116×51 cells: place index k takes column k%4 and
  // row k/4. Button 9 is at column 1, row 2, and the two page buttons take columns 2 and 3 of row
  // 2, which makes the page button "12 …" the twelfth place.
  int c = 465 / 4, r = 155 / 3;
  EXPECT_EQ(v.buttons[0][1].left, c);
  // A cell in column 1 is one pixel wider than c.
  EXPECT_EQ(v.buttons[0][1].width, c + 1);
  EXPECT_EQ(v.buttons[0][9].left, c);
  EXPECT_EQ(v.buttons[0][9].top, 2 * r);
  EXPECT_EQ(v.page_buttons[0][0].left, 2 * c);
  EXPECT_EQ(v.page_buttons[0][1].left, 3 * c);
  EXPECT_EQ(v.page_buttons[0][1].top, 2 * r);
}

// In run mode 2 these cases show that an allgate section listing at least two keys gathers the
// named entries under one name (SALE becomes 消费, VOID becomes 撤销, REFOUND becomes 退货). Gathered
// entries come first and use kBankall. A key with no matching entry, such as 没有, still counts
// toward the two. 消费撤销 and 退货 use kBankall even when they are not gathered.
TEST_F(MenuTest, MergingInRunModeTwo) {
  WriteFile(config_,
            "[银行卡消费]\r\n[积分消费]\r\n[消费撤销]\r\n[退货]\r\n[余额查询]\r\n[终端签到]\r\n[隔日退货]\r\n");
  const struct {
    const char* allgate;
    int run_mode;
    std::vector<std::string> names;
    std::vector<ClickOp> ops;
  } cases[] = {
      {"[SALE]\r\n银行卡消费=1\r\n积分消费=1\r\n",
       2,
       {"消费", "消费撤销", "退货", "余额查询", "终端签到", "隔日退货"},
       {ClickOp::kBankall, ClickOp::kBankall, ClickOp::kBankall, ClickOp::kBanktrans, ClickOp::kBanktrans,
        ClickOp::kBanktrans}},
      {"[SALE]\r\n银行卡消费=1\r\n",
       2,  // one key merges nothing
       {"银行卡消费", "积分消费", "消费撤销", "退货", "余额查询", "终端签到", "隔日退货"},
       {ClickOp::kBanktrans, ClickOp::kBanktrans, ClickOp::kBankall, ClickOp::kBankall, ClickOp::kBanktrans,
        ClickOp::kBanktrans, ClickOp::kBanktrans}},
      {"[VOID]\r\n消费撤销=\r\n没有=\r\n[REFOUND]\r\n退货=\r\n隔日退货=\r\n",
       2,
       {"撤销", "退货", "银行卡消费", "积分消费", "余额查询", "终端签到"},
       {ClickOp::kBankall, ClickOp::kBankall, ClickOp::kBanktrans, ClickOp::kBanktrans, ClickOp::kBanktrans,
        ClickOp::kBanktrans}},
      {"[SALE]\r\n银行卡消费=1\r\n积分消费=1\r\n",
       1,  // run mode 1 merges nothing
       {"银行卡消费", "积分消费", "消费撤销", "退货", "余额查询", "终端签到", "隔日退货"},
       std::vector<ClickOp>(7, ClickOp::kBanktrans)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allgate);
    WriteFile(allgate_, c.allgate);
    Menu m;
    m.Build(config_, allgate_, c.run_mode, 1024, names_);
    EXPECT_EQ(m.names(), c.names);
    for (size_t i = 0; i < c.ops.size(); ++i) EXPECT_EQ(m.op(static_cast<int>(i)), c.ops[i]) << i;
    // L is taken before merging: 银行卡消费 has 10 bytes.
    EXPECT_EQ(m.longest_name(), 10);
  }
}

// The flags are for 消费, 撤销, 退货, 余额查询 and 终端签到 in that order. When not signed on only 终端签到 is on.
// Run mode 1 with run_mode2 2 turns everything on. Run mode 2 with run_mode2 2 turns on just the
// entry matching type C, D or R. With run_mode2 1 the void entry is always on and refunds follow
// can_refund.
TEST_F(MenuTest, RefreshByRequestTypeAndSettings) {
  WriteFile(config_, "[消费]\r\n[撤销]\r\n[退货]\r\n[余额查询]\r\n[终端签到]\r\n");
  Menu m;
  m.Build(config_, allgate_, 2, 1024, names_);
  // Reads the enabled flag of every built entry into a '1'/'0' string.
  auto enabled = [&]() {
    std::string s;
    for (int i = 0; i < m.entries(); ++i) s += m.cell(i).enabled ? '1' : '0';
    return s;
  };
  const struct {
    bool signed_on;
    int run_mode, run_mode2;
    bool can_refund;
    char type;
    const char* expect;  // 消费 撤销 退货 余额查询 终端签到
  } cases[] = {
      {false, 2, 1, true, 'C', "00001"},
      {true, 1, 2, false, 'X', "11111"},
      {true, 2, 2, false, 'C', "10011"},
      {true, 2, 2, false, 'D', "01011"},
      {true, 2, 2, false, 'R', "00111"},
      {true, 2, 2, false, 'I', "00011"},
      {true, 2, 2, false, 'X', "00011"},
      {true, 2, 2, false, 'Q', "00011"},
      // giRunMode2 1: voids always, refunds by CANREF, in both run modes
      {true, 1, 1, false, 'X', "11011"},
      {true, 2, 1, false, 'C', "11011"},
      {true, 2, 1, true, 'X', "01111"},
  };
  for (const auto& c : cases) {
    m.Refresh(c.signed_on, c.run_mode, c.run_mode2, c.can_refund, c.type, names_);
    EXPECT_EQ(enabled(), c.expect) << c.type << c.run_mode << c.run_mode2 << c.can_refund;
  }
}

// None of these files makes Build fail. The only rule checked for them is the 30-entry cap.
TEST_F(MenuTest, BadConfigurationFiles) {
  const std::string files[] = {
      "",
      "no sections at all\r\n",
      "[\r\n]\r\n[]\r\n[a\r\n",
      std::string("\0\0\0[x]\0\r\n", 10),
  };
  for (const std::string& f : files) {
    WriteFile(config_, f);
    WriteFile(allgate_, f);
    Menu m;
    m.Build(config_, allgate_, 2, 1024, names_);
    EXPECT_LE(m.entries(), 30);
  }
  // One 5000-byte line with no section gives no entries. With a missing allgate.ini and screen
  // width 0, page 0 is still filled with fillers up to place 10.
  WriteFile(config_, std::string(5000, 'x'));  // one long line
  Menu m;
  m.Build(config_, dir_.File("missing.ini"), 2, 0, names_);
  EXPECT_EQ(m.entries(), 0);
  EXPECT_TRUE(m.view().buttons[0][9].filler);
}

}  // namespace
}  // namespace tillora
