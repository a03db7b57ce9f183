#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/text.h"

namespace {

TEST(Text, TrimSpaces) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"  12 34  ", "12 34"}, {"    ", ""}, {"", ""}, {"\tx ", "\tx"}, {"abc", "abc"}};
  for (auto& c : cases) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    hlp::TrimSpaces(buf);
    EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
  }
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
    EXPECT_EQ(hlp::GbkPrefixLength(c.text, c.max), c.expected) << c.text.size() << " max " << c.max;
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
    EXPECT_EQ(hlp::GetFsField(c.n, body.data(), body.size(), out, sizeof out), c.result) << c.n;
    EXPECT_STREQ(out, c.text) << c.n;
  }
  // A field longer than the target is cut, at a character boundary.
  const std::string wide = std::string("x\x1c") + "交易成功";
  char small[6];
  EXPECT_EQ(hlp::GetFsField(2, wide.data(), wide.size(), small, sizeof small), 4);
  EXPECT_EQ(std::string(small), std::string("交易成功").substr(0, 4));
  // Nothing is read past the given length.
  EXPECT_EQ(hlp::GetFsField(2,
                            "ab\x1c"
                            "cd",
                            3, small, sizeof small),
            0);
}

TEST(Text, FixedWidthFields) {
  char field[7];
  std::memset(field, 'z', sizeof field);
  hlp::SetTextField(field, 6, "交易成功");  // 8 bytes into 6
  EXPECT_EQ(std::string(field, 7), std::string("交易成", 6) + '\0');
  hlp::SetTextField(field, 6, "ab");
  EXPECT_EQ(std::string(field, 7), std::string("ab\0\0\0\0\0", 7));
  EXPECT_EQ(hlp::FieldText(field, 6), "ab");
  std::memcpy(field, "abcdef", 6);
  EXPECT_EQ(hlp::FieldText(field, 6), "abcdef");  // no NUL within the width

  char blank[5];
  hlp::SetBlankField(blank, 5, "a交易");  // 5 bytes fit exactly
  EXPECT_EQ(std::string(blank, 5), "a交易");
  hlp::SetBlankField(blank, 5, "ab交易");  // the second character does not fit
  EXPECT_EQ(std::string(blank, 5), std::string("ab交") + " ");

  char mixed[4] = {'a', '\0', 'b', '\0'};
  hlp::NulsToSpaces(mixed, 4);
  EXPECT_EQ(std::string(mixed, 4), "a b ");
}

}  // namespace
