// Amount texts, setting integers and slip parts.
#include <gtest/gtest.h>

#include "tillora/amount.h"
#include "tillora/settings.h"
#include "tillora/slip.h"

namespace tillora {
namespace {

// The dot is dropped and the digits are read as cents. For example, "12.345" gives 12345 cents,
// shown as "123.45", and "12.3" gives 123 cents, "1.23". Leading zeros go, and empty text gives
// "0.00".
TEST(AmountTest, ShiftAmountText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"0", "0.00"},        {"", "0.00"},
      {"12.345", "123.45"}, {"0.001", "0.01"},
      {"0.0", "0.00"},      {"1.234", "12.34"},
      {"12.3", "1.23"},     {"9999999999.99", "9999999999.99"},
      {"000.05", "0.05"},   {"99999999999.999", "999999999999.99"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShiftAmountText(c.in), c.out) << c.in;
}

TEST(AmountTest, AmountToFieldAndBack) {
  const struct {
    const char* in;
    size_t width;
    const char* out;
  } to_field[] = {
      {"12.3", 12, "000000001230"},           {"12", 12, "000000001200"},  {"", 12, "000000000000"},
      {"12.345", 12, "000000001234"},         {"12.", 12, "000000001200"}, {"1234567890123.45", 12, "123456789012345"},
      {"000000001234", 12, "00000000123400"},
  };
  // Two decimals are kept and a third is dropped ("12.345" gives 1234). A result wider than width
  // is not cut: "1234567890123.45" gives fifteen digits.
  for (const auto& c : to_field) EXPECT_EQ(AmountToField(c.in, c.width), c.out) << c.in;

  const struct {
    const char* in;
    const char* out;
  } to_amount[] = {
      {"000000001234", "12.34"},       {"000000000005", "0.05"}, {"00000000000", "0.0"},
      {"abcdefghij12", "0.12"},        {"999999999912", "0.12"},  // beyond 32 bits reads as 0
      {"002147483647", "21474836.47"},
  };
  // The last two characters become the decimals. The part before them reads as 0 when it is not a
  // number, which leaves only the cents.
  for (const auto& c : to_amount) EXPECT_EQ(FieldToAmount(c.in, 12), c.out) << c.in;
}

TEST(AmountTest, SettingIntegers) {
  const struct {
    const char* in;
    bool ok;
    int value;
  } cases[] = {
      {"5", true, 5},           {" 12 ", true, 12},
      {"0x1B", true, 27},       {"0X7b", true, 123},
      {"-3", true, -3},         {"", false, 0},
      {"abc", false, 0},        {"0x", false, 0},
      {"12abc", false, 0},      {"0x7FFFFFFF", true, 2147483647},
      {"4294967296", false, 0},
  };
  // v starts at -999 so that a parse reporting success without storing a value fails the check. v
  // is compared only when ok is true. Hex with either prefix case is accepted; trailing letters
  // and values past int range are refused.
  for (const auto& c : cases) {
    int v = -999;
    EXPECT_EQ(ParseSettingInt(c.in, &v), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.in;
    }
  }
}

TEST(SlipTest, PartsSplitAtExactPauseLines) {
  const struct {
    const char* in;
    std::vector<std::vector<std::string>> parts;
  } cases[] = {
      {"a\r\nPAUSE\r\nb\r\n", {{"a"}, {"b"}}},
      {"a\r\nPAUSE\r\n", {{"a"}, {}}},  // an empty last part is still a part
      {"a\npause\n PAUSE\nPAUSE \n", {{"a", "pause", " PAUSE", "PAUSE "}}},
      {"", {{}}},
      {"PAUSE\nPAUSE", {{}, {}, {}}},
  };
  // Only a line that is exactly PAUSE splits the slip; CRLF and LF both end lines, and empty input
  // is one empty part.
  for (const auto& c : cases) EXPECT_EQ(SplitSlip(c.in), c.parts) << c.in;
}

}  // namespace
}  // namespace tillora
