#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testutil.h"

namespace {

// Every text the kit writes is GBK at run time although the sources are
// UTF-8: the compiler converts the literals.
TEST(Charset, LiteralsAreGbkAtRunTime) {
  const char* text = "交易成功";
  EXPECT_EQ(testutil::Hex(std::string(text, std::strlen(text))), "bd bb d2 d7 b3 c9 b9 a6");
}

}  // namespace
