#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/text.h"

namespace {

// Each trim on the same inputs: spaces at both ends (TrimView, Trimmed and
// TrimSpaces in place), all blanks at both ends, and a line (up to a NUL,
// leading spaces, trailing spaces, CR and LF).
TEST(Text, Trims) {
  using namespace std::string_view_literals;
  struct {
    std::string_view in;
    std::string_view spaces;
    std::string_view blanks;
    std::string_view line;
  } cases[] = {
      {"", "", "", ""},
      {"    ", "", "", ""},
      {"abc", "abc", "abc", "abc"},
      {"  12 34  ", "12 34", "12 34", "12 34"},
      {"\tx ", "\tx", "x", "\tx"},
      {"\tx \r\n", "\tx \r\n", "x", "\tx"},
      {" \r \n ", "\r \n", "", ""},
      {" \r\nx", "\r\nx", "x", "\r\nx"},
      {"  ab\0cd  "sv, "ab\0cd"sv, "ab\0cd"sv, "ab"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE('"' + std::string(c.in) + '"');
    EXPECT_EQ(common::TrimView(c.in), c.spaces);
    EXPECT_EQ(common::Trimmed(c.in), c.spaces);
    EXPECT_EQ(common::TrimView(c.in, " \t\r\n"), c.blanks);
    EXPECT_EQ(common::TrimLine(c.in), c.line);
    if (c.in.find('\0') == std::string_view::npos) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s", std::string(c.in).c_str());
      common::TrimSpaces(buf);
      EXPECT_EQ(std::string_view(buf), c.spaces);
    }
  }
  // Different sets at the two ends.
  EXPECT_EQ(common::TrimView("0012300", "0", " "), "12300");
}

TEST(Text, LeadingIntReadsAsAtoiHeldInsideInt) {
  using namespace std::string_view_literals;
  struct {
    std::string_view text;
    int value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"x12", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"42", 42},
      {"007", 7},
      {"12.50", 12},
      {" \t\n\v\f\r+17xyz", 17},
      {"-17", -17},
      {"  -7x", -7},
      {"+3", 3},
      {"\t12", 12},
      {"1\0"
       "2"sv,
       1},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999", INT_MAX},
      {"99999999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"-99999999999", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
  };
  for (auto& c : cases) EXPECT_EQ(common::LeadingInt(c.text), c.value) << '"' << c.text << '"';
  // Nothing is read past the text's end.
  EXPECT_EQ(common::LeadingInt(std::string_view("123", 2)), 12);
}

TEST(Text, GbkPrefixNeverSplitsACharacter) {
  const std::string ok = "交易成功";  // four double-byte characters
  struct {
    std::string text;
    size_t max;
    size_t expected;
  } cases[] = {
      {ok, 8, 8},
      {ok, 7, 6},
      {ok, 1, 0},
      {ok, 0, 0},
      {"a" + ok, 4, 3},
      {"ab" + ok, 4, 4},
      {"abc", 2, 2},
      // A lead byte at the very end has no partner: it counts as one byte.
      {"ab\xb3", 3, 3},
      {"ab\xb3", 2, 2},
  };
  for (auto& c : cases) {
    EXPECT_EQ(common::GbkPrefixLength(c.text, c.max), c.expected) << c.text.size() << " max " << c.max;
  }
}

TEST(Text, GetFsField) {
  const std::string body = std::string("\x06") + "00\x1c" + "A1\x1c\x1c" + "last";
  struct {
    int n;
    int result;
    const char* text;
  } cases[] = {{1, 3,
                "\x06"
                "00"},
               {2, 2, "A1"},
               {3, 0, ""},
               {4, 4, "last"},
               {5, -1, ""},
               {0, -1, ""}};
  for (auto& c : cases) {
    char out[16] = "junk";
    EXPECT_EQ(common::GetFsField(c.n, body.data(), body.size(), out, sizeof out), c.result) << c.n;
    EXPECT_STREQ(out, c.text) << c.n;
  }
  // A field longer than the target is cut, at a character boundary.
  const std::string wide = std::string("x\x1c") + "交易成功";
  char small[6];
  EXPECT_EQ(common::GetFsField(2, wide.data(), wide.size(), small, sizeof small), 4);
  EXPECT_EQ(std::string(small), std::string("交易成功").substr(0, 4));
  // Nothing is read past the given length.
  EXPECT_EQ(common::GetFsField(2,
                               "ab\x1c"
                               "cd",
                               3, small, sizeof small),
            0);
}

TEST(Text, FixedWidthFields) {
  char field[7];
  std::memset(field, 'z', sizeof field);
  common::SetTextField(field, 6, "交易成功");  // 8 bytes into 6
  EXPECT_EQ(std::string(field, 7), std::string("交易成", 6) + '\0');
  common::SetTextField(field, 6, "ab");
  EXPECT_EQ(std::string(field, 7), std::string("ab\0\0\0\0\0", 7));
  EXPECT_EQ(common::FieldText(field, 6), "ab");
  std::memcpy(field, "abcdef", 6);
  EXPECT_EQ(common::FieldText(field, 6), "abcdef");  // no NUL within the width

  char blank[5];
  common::SetBlankField(blank, 5, "a交易");  // 5 bytes fit exactly
  EXPECT_EQ(std::string(blank, 5), "a交易");
  common::SetBlankField(blank, 5, "ab交易");  // the second character does not fit
  EXPECT_EQ(std::string(blank, 5), std::string("ab交") + " ");
  common::SetBlankBytes(blank, 5, "ab交易");  // cut at 5 bytes, inside a character
  EXPECT_EQ(std::string(blank, 5), std::string("ab交易", 5));
  common::SetBlankBytes(blank, 5, "ab");
  EXPECT_EQ(std::string(blank, 5), "ab   ");

  // An empty view without data (a default one) fills the whole field.
  struct EmptyCase {
    void (*set)(char*, size_t, std::string_view);
    const char* field;
  };
  const EmptyCase empties[] = {
      {[](char* d, size_t w, std::string_view s) { common::SetTextField(d, w - 1, s); }, "\0\0\0\0\0"},
      {common::SetBlankField, "     "},
      {common::SetBlankBytes, "     "},
      {common::SetFixedField, "\0\0\0\0\0"},
  };
  for (const EmptyCase& e : empties) {
    std::memset(blank, 'z', sizeof blank);
    e.set(blank, 5, std::string_view());
    EXPECT_EQ(std::string(blank, 5), std::string(e.field, 5));
  }

  char mixed[4] = {'a', '\0', 'b', '\0'};
  common::NulsToSpaces(mixed, 4);
  EXPECT_EQ(std::string(mixed, 4), "a b ");
}

}  // namespace
