#include "carvex/chip_data.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "carvex/context.h"
#include "carvex/engine.h"
#include "nac_message.h"
#include "testutil.h"

namespace {

// The call state the functions under test read and write.
carvex::CallState call;

using nactest::Bytes;
using testutil::Field;

class ChipDataTest : public ::testing::Test {
 protected:
  void SetUp() override { carvex::ClearTransContext(call.context); }
  void TearDown() override { carvex::ClearTransContext(call.context); }
};

TEST(HexDigitsTest, Nibbles) {
  const uint8_t b[] = {0x19, 0xAF, 0x0C};
  EXPECT_EQ(carvex::HexDigits(b, 2), "19");
  EXPECT_EQ(carvex::HexDigits(b, 5), "19AF0");
  EXPECT_EQ(carvex::HexDigits(b, 0), "");
}

TEST(FindTlvTest, TagsAndLengthForms) {
  const Bytes area = {0x5F, 0x34, 0x01, 0x01,                    // 2-byte tag
                      0x9F, 0x10, 0x81, 0x02, 0xAA, 0xBB,        // 0x81 form
                      0x95, 0x82, 0x00, 0x03, 0x01, 0x02, 0x03,  // 0x82 form
                      0x82, 0x02, 0x7C, 0x00};
  struct Case {
    Bytes tag;
    long offset;
    size_t whole, value_len;
  } cases[] = {
      {{0x5F, 0x34}, 0, 4, 1}, {{0x9F, 0x10}, 4, 6, 2},  {{0x95}, 10, 7, 3},
      {{0x82}, 17, 4, 2},      {{0x9F, 0x26}, -1, 0, 0},
  };
  for (const Case& c : cases) {
    carvex::TlvItem item;
    EXPECT_EQ(carvex::FindTlv(area.data(), area.size(), c.tag.data(), &item), c.offset);
    if (c.offset >= 0) {
      EXPECT_EQ(item.whole, c.whole);
      EXPECT_EQ(item.value_len, c.value_len);
    }
  }
  // A length form beyond 0x82, and a value past the area, end the search.
  const uint8_t tag[] = {0x82};
  carvex::TlvItem item;
  const Bytes long_form = {0x95, 0x83, 0x00, 0x00, 0x01, 0x00, 0x82, 0x01, 0x00};
  EXPECT_EQ(carvex::FindTlv(long_form.data(), long_form.size(), tag, &item), -1);
  const Bytes past = {0x95, 0x05, 0x00, 0x82, 0x01, 0x00};
  EXPECT_EQ(carvex::FindTlv(past.data(), past.size(), tag, &item), -1);
  EXPECT_EQ(carvex::FindTlv(past.data(), 0, tag, &item), -1);
}

TEST_F(ChipDataTest, ChipCardBlock) {
  const Bytes block = nactest::Block51(19, nactest::ChipObjects());  // k = 10: flag at offset 23
  ASSERT_EQ(block[23], 0x01);
  EXPECT_EQ(carvex::PackCode051(call.context, block.data(), block.size()), 0);
  const carvex::TransContext& c = call.context;
  EXPECT_EQ(Field(c.csn, 3), "001");
  EXPECT_EQ(Field(c.aid, 32), "A0000003330101");
  EXPECT_EQ(Field(c.appLabel, 16), "PBOC");
  EXPECT_EQ(Field(c.tc, 16), "1122334455667788");
  EXPECT_EQ(Field(c.tvr, 10), "0080008000");
  EXPECT_EQ(Field(c.aip, 4), "7C00");
  EXPECT_EQ(Field(c.applName, 16), "PBOC");
  EXPECT_EQ(Field(c.iad, 64), "");  // not in the block: left as it was
}

TEST_F(ChipDataTest, StripeCardAndCutBlocks) {
  const Bytes stripe = nactest::Sized(Bytes{0x02, 0x16, 0x62, 0x62});
  EXPECT_EQ(carvex::PackCode051(call.context, stripe.data(), stripe.size()), 0);
  EXPECT_EQ(Field(call.context.csn, 3), "");

  // A block cut anywhere is taken apart up to the cut and no further.
  const Bytes block = nactest::Block51(16, nactest::ChipObjects());
  for (size_t avail = 0; avail < block.size(); ++avail) {
    carvex::ClearTransContext(call.context);
    std::vector<uint8_t> copy(block.begin(), block.begin() + static_cast<long>(avail));
    EXPECT_EQ(carvex::PackCode051(call.context, copy.data(), copy.size()), 0);
    EXPECT_EQ(Field(call.context.tc, 16), "");
  }
  // L shorter than the data: the objects past L + 2 are not read.
  Bytes short_l = block;
  short_l[1] = static_cast<uint8_t>(short_l[1] - 4);
  EXPECT_EQ(carvex::PackCode051(call.context, short_l.data(), short_l.size()), 0);
  EXPECT_EQ(Field(call.context.tc, 16), "");
}

}  // namespace
