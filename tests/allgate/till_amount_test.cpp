// The demo till's amounts: yuan as typed, 12 digits of fen in the records.
#include <string>

#include <gtest/gtest.h>

#include "amount.h"

namespace {

// Accepted inputs have at most ten whole digits and two decimals, made up to 12 digits of fen:
// "123.4" gives 000000012340 and ".5" gives 000000000050. Anything else, empty or signed input
// included, is refused.
TEST(TillAmount, YuanToFen) {
  struct {
    const char* yuan;
    const char* fen;  // nullptr: refused
  } cases[] = {
      {"123.45", "000000012345"},
      {"123.4", "000000012340"},
      {"123", "000000012300"},
      {".5", "000000000050"},
      {"0", "000000000000"},
      {"9999999999.99", "999999999999"},
      {"10000000000", nullptr},
      {"1.234", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"-1", nullptr},
      {"1,00", nullptr},
      {"12a", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.yuan);
    // A refused input must leave this text as it was.
    std::string fen = "untouched";
    EXPECT_EQ(till::YuanToFen(c.yuan, &fen), c.fen != nullptr);
    EXPECT_EQ(fen, c.fen != nullptr ? c.fen : "untouched");
  }
}

TEST(TillAmount, FenToYuan) {
  EXPECT_EQ(till::FenToYuan("000000012345"), "123.45");
  EXPECT_EQ(till::FenToYuan("000000000005"), "0.05");
  EXPECT_EQ(till::FenToYuan("999999999999"), "9999999999.99");
  // Twelve spaces come back unchanged.
  EXPECT_EQ(till::FenToYuan("            "), "            ");
}

}  // namespace
