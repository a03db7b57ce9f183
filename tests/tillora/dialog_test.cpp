// The entry dialogs' key rules and what each hands back.
#include <gtest/gtest.h>

#include "tillora/dialog.h"

namespace tillora {
namespace {

// Sends each character to KeyPress one at a time. The cast to unsigned char stops bytes above 127
// from arriving as negative codes.
void Type(Dialog& d, const std::string& keys) {
  for (char c : keys) d.KeyPress(static_cast<unsigned char>(c));
}

// The amount field works like a till display. Each digit enters at the right and moves the others
// one place left past a fixed two-decimal point. Backspace moves them back, so "1234" then a
// backspace shows "1.23".
TEST(DialogTest, AmountFieldShiftsDigitsInAndOut) {
  DialogResults r;
  Dialog d(DialogKind::kAmount, "", 1, nullptr, &r);
  EXPECT_EQ(d.fields()[0].text, "0.00");
  std::vector<std::string> shown;
  for (char c : std::string("1234\b")) {
    d.KeyPress(c);
    shown.push_back(d.fields()[0].text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"0.01", "0.12", "1.23", "12.34", "1.23"}));
  Type(d, "i");  // i counts as backspace
  EXPECT_EQ(d.fields()[0].text, "0.12");
  Type(d, "a.-");  // dropped
  EXPECT_EQ(d.fields()[0].text, "0.12");
  // Key code 46 through KeyDown resets the whole field to "0.00" instead of removing one digit.
  d.KeyDown(46);
  EXPECT_EQ(d.fields()[0].text, "0.00");
  Type(d, "500\r");
  EXPECT_TRUE(d.completed());
  // The result drops the decimal point and pads to twelve digits. Typing "500" shows "5.00" and
  // hands back "000000000500".
  EXPECT_EQ(r.amount, "000000000500");
}

// Twelve digits fill the 13-character display "9999999999.99". Any further digit is ignored. Esc
// closes without completing and sets the amount to a single space.
TEST(DialogTest, AmountFieldTakesNoDigitAtThirteenCharacters) {
  DialogResults r;
  Dialog d(DialogKind::kAmount, "", 1, nullptr, &r);
  Type(d, "999999999999");
  EXPECT_EQ(d.fields()[0].text, "9999999999.99");
  Type(d, "9");
  EXPECT_EQ(d.fields()[0].text, "9999999999.99");
  Type(d, "\x1b");
  EXPECT_TRUE(d.closed());
  EXPECT_FALSE(d.completed());
  EXPECT_EQ(r.amount, " ");
}

TEST(DialogTest, RemappedKeys) {
  // key.Ini may turn a key into Enter or Esc; the dialog acts on the result.
  auto map = [](int code) { return code == '+' ? 13 : code == 107 ? 27 : code; };
  DialogResults r;
  // The map runs before the dialog reads the key. Here '+' becomes Enter, so "12" (0.12) completes
  // as "000000000012".
  Dialog d(DialogKind::kAmount, "", 1, map, &r);
  Type(d, "12+");
  EXPECT_TRUE(d.completed());
  EXPECT_EQ(r.amount, "000000000012");
  Dialog e(DialogKind::kVoid, "", 1, map, &r);
  // KeyDown returns the code after mapping. Code 107 comes back as 27 and closes the void dialog
  // as Esc would.
  EXPECT_EQ(e.KeyDown(107), 27);
  EXPECT_TRUE(e.closed());
  EXPECT_FALSE(e.completed());
}

TEST(DialogTest, VoidDialog) {
  const struct {
    const char* preset;
    int run_mode2;
    const char* keys;
    bool completed;
    const char* amount;
    const char* voucher;
  } cases[] = {
      {"", 1, "\r\r", true, "000000000000", "000000"},  // nothing typed passes as zeros
      {"", 1, "1234\r12a3\r", true, "000000001234", "000123"},
      {"12.50", 1, "\r1234567\r", true, "000000001250", "123456"},  // preset 12.5, voucher at most 6
      {"", 2, "77\r", true, "000000000000", "000077"},              // focus starts in the voucher
      {"", 1, "1234\x1b", false, " ", ""},
  };
  for (const auto& c : cases) {
    DialogResults r;
    // The voucher starts as "old" so each case shows it is always overwritten: zero-padded on
    // Enter and emptied on Esc.
    r.voucher = "old";
    Dialog d(DialogKind::kVoid, c.preset, c.run_mode2, nullptr, &r);
    Type(d, c.keys);
    EXPECT_EQ(d.completed(), c.completed) << c.keys;
    EXPECT_EQ(r.amount, c.amount) << c.keys;
    EXPECT_EQ(r.voucher, c.voucher) << c.keys;
  }
  DialogResults r;
  Dialog d(DialogKind::kVoid, "12.50", 1, nullptr, &r);
  // A preset amount is shown with its trailing zero trimmed. The result still pads it to
  // "000000001250".
  EXPECT_EQ(d.fields()[0].text, "12.5");
}

// Enter moves past the reference only with exactly 12 digits, and completes only with a 4-digit
// date. Unlike the other dialogs, the refund amount comes back in display form such as "12.34".
TEST(DialogTest, RefundDialog) {
  const struct {
    const char* preset;
    const char* keys;
    bool completed;
    const char* amount;
    const char* reference;
    const char* date;
    int focus_after;
  } cases[] = {
      {"", "1234\r123456789012\r1230\r", true, "12.34", "123456789012", "1230", 2},
      {"", "1234\r12345678901\r", false, "", "", "", 1},    // 11 digits: Enter stays
      {"", "\r123456789012\r123\r", false, "", "", "", 2},  // date short
      {"", "\x1b", false, "0", "", "", 0},                  // empty amount hands back "0"
      {"12.34", "123456789012\r0102\r", true, "12.34", "123456789012", "0102", 2},
      {"12.34", "\x1b", false, "12.34", "", "", 1},  // Esc keeps the preset amount
  };
  for (const auto& c : cases) {
    DialogResults r;
    // Both old values start non-empty, so cases that do not complete show they are cleared to "".
    r.old_reference = "999999999999";
    r.old_date = "9999";
    Dialog d(DialogKind::kRefund, c.preset, 1, nullptr, &r);
    // A preset amount disables the amount field and puts the focus straight on the reference.
    if (*c.preset) {
      EXPECT_FALSE(d.fields()[0].enabled);
      EXPECT_EQ(d.focus(), 1);
    }
    Type(d, c.keys);
    EXPECT_EQ(d.completed(), c.completed) << c.keys;
    EXPECT_EQ(d.focus(), c.focus_after) << c.keys;
    EXPECT_EQ(r.old_reference, c.reference) << c.keys;
    EXPECT_EQ(r.old_date, c.date) << c.keys;
    // The amount is checked only once the dialog has closed.
    if (d.closed()) {
      EXPECT_EQ(r.amount, c.amount) << c.keys;
    }
  }
}

TEST(DialogTest, LumoIndustryAndReprint) {
  DialogResults r;
  Dialog lumo(DialogKind::kLumo, "", 1, nullptr, &r);
  // The lumo code field keeps only digits, so "88x99" gives "8899".
  Type(lumo, "100\r88x99\r");
  EXPECT_EQ(r.amount, "000000000100");
  EXPECT_EQ(r.lumo_code, "8899");

  Dialog industry(DialogKind::kIndustry, "", 1, nullptr, &r);
  // The industry field takes letters and symbols, and backspace removes the last one.
  Type(industry, "A|b#x\b\r");
  EXPECT_EQ(r.industry_info, "A|b#");
  // The industry field keeps its text from one opening to the next, also
  // after Esc; the result is what Enter finds there.
  Dialog industry2(DialogKind::kIndustry, "", 1, nullptr, &r);
  EXPECT_EQ(industry2.fields()[0].text, "A|b#");
  Type(industry2, "\bc#\x1b");
  EXPECT_EQ(r.industry_info, "");
  Dialog industry3(DialogKind::kIndustry, "", 1, nullptr, &r);
  EXPECT_EQ(industry3.fields()[0].text, "A|bc#");
  Type(industry3, "\r");
  EXPECT_EQ(r.industry_info, "A|bc#");

  const struct {
    const char* keys;
    const char* voucher;
  } reprint[] = {{"\r", "000000"}, {"12\r", "000012"}, {"12345678\r", "123456"}, {"12\x1b", ""}};
  for (const auto& c : reprint) {
    Dialog d(DialogKind::kReprint, "", 1, nullptr, &r);
    Type(d, c.keys);
    EXPECT_EQ(r.old_voucher, c.voucher) << c.keys;
  }
}

}  // namespace
}  // namespace tillora
