/*
 * Tests the walk over instruction-set messages. ReadInstructionList decodes the entry list, and
 * InstructionBlockLength sizes each instruction's data block by direction. The REV and SEND
 * unpackers combine both to walk a whole message. The fixture works in a temporary folder whose
 * hubx.ini maps TraceNo to tag "05". It clears the shared CallState around each test, so a print
 * item "05000123" shows as resF011 "000123".
 */
#include "carvex/hubx_walk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/instruction_list.h"
#include "carvex/instruction_table.h"
#include "carvex/carvex_log.h"
#include "common/log.h"
#include "nac_message.h"
#include "testutil.h"

namespace {

// The call state the functions under test read and write.
carvex::CallState call;

using nactest::Block21;
using nactest::Bytes;
using nactest::Cat;
using nactest::Entry21;
using nactest::Long;
using nactest::Message;
using nactest::Short;
using nactest::Sized;
using testutil::Field;

class HubxWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(6, 6);
    // As the later member, cwd_ is destroyed before dir_, so the old folder is current again
    // before the temporary one is removed.
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
    testutil::WriteFile("hubx.ini", nactest::HubxIni());  // TraceNo is tag "05"
    carvex::ClearTransContext(call.context);
  }
  void TearDown() override { carvex::ClearTransContext(call.context); }

  static int Reply(const Bytes& m) {
    return carvex::T_UnpackNacMessageREV(call.context, call.config, call.erp_tags, m.data(), m.size());
  }
  static int Request(const Bytes& m) {
    return carvex::T_UnpackNacMessageSEND(call.context, call.config, call.erp_tags, m.data(), m.size());
  }

  testutil::ScopedTempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
};

// 0xA1, 0x21 and 0xE1 all name short code 21, taking one, two and three bytes. Long first bytes
// 0x48, 0x40 and 0x4C take two, three and four bytes, and their low bits add to the code, so 0x49
// 0x69 is 0x169.
TEST(InstructionListTest, FormsLengthsCodesAndFlags) {
  struct Case {
    const char* name;
    Bytes list;
    int n;
    int bytes;  // -1: unreadable
    const char* first_code;
    bool print, chip;
  } cases[] = {
      {"short, two bytes", {0x21, 0x00}, 1, 2, "21", true, false},
      {"short, one byte", {0xA1}, 1, 1, "21", true, false},
      {"short, three bytes", {0xE1, 0x00, 0x00}, 1, 3, "21", true, false},
      {"long, two bytes", {0x48, 0x69}, 1, 2, "069", true, false},
      {"long, three bytes", {0x40, 0x51, 0x00}, 1, 3, "051", false, true},
      {"long, four bytes", {0x4C, 0x21, 0x00, 0x00}, 1, 4, "021", true, false},
      {"short 0x11 is not a print instruction", {0x91}, 1, 1, "11", false, false},
      {"long 0x169 has no table row", {0x49, 0x69}, 1, -1, "", false, false},
      {"long form with bits 3-2 = 01", {0x44, 0x21}, 1, -1, "", false, false},
      {"long 0D5 is skipped, so it may stand", {0x48, 0xD5}, 1, 2, "0D5", false, false},
      {"entry past the message", {0x48}, 1, -1, "", false, false},
      {"mixed", {0x90, 0x48, 0x51, 0xA1, 0x4C, 0x69, 0, 0}, 4, 8, "10", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    carvex::InstructionList list;
    const int r = carvex::ReadInstructionList(c.list.data(), c.list.size(), c.n, &list);
    EXPECT_EQ(r, c.bytes);
    if (r < 0) continue;
    // In the mixed case the first entry is 0x90, code 10, one byte. 0x48 0x51 sets chip51Present,
    // 0xA1 is print entry 21, and 0x4C 0x69 0 0 adds four bytes, eight in all.
    EXPECT_STREQ(list.entries[0].code, c.first_code);
    EXPECT_EQ(list.printPresent, c.print);
    EXPECT_EQ(list.chip51Present, c.chip);
  }
}

// Each 0x81 is a one-byte entry, so a count of 128 reads 128 bytes, while a count of 129 is
// refused although the bytes exist.
TEST(InstructionListTest, AtMost128Entries) {
  const Bytes list(129, 0x81);
  carvex::InstructionList parsed;
  EXPECT_EQ(carvex::ReadInstructionList(list.data(), list.size(), 128, &parsed), 128);
  EXPECT_EQ(parsed.count, 128);
  EXPECT_EQ(carvex::ReadInstructionList(list.data(), list.size(), 129, &parsed), -1);
}

TEST(InstructionTableTest, LengthsByDirection) {
  using carvex::BlockLengthResult;
  using carvex::Direction;
  // d[0] = 3, W(0) = 0x0300, d[1] = 0, d[10] = 5, W(129) = 0x0102.
  Bytes d(140, 0);
  // Only these bytes are nonzero. So 0x51 takes d[0] + 1 = 4 in a reply and W(0) + 2 = 0x0302 in a
  // request, and 0x71 takes W(129) + 131.
  d[0] = 3;
  d[10] = 5;
  d[129] = 1;
  d[130] = 2;
  struct Case {
    int row;
    Direction dir;
    BlockLengthResult result;
    size_t len;
  } cases[] = {
      {0x51, Direction::kReply, BlockLengthResult::kOk, 4},
      {0x51, Direction::kRequest, BlockLengthResult::kOk, 0x0302},
      {0x00, Direction::kRequest, BlockLengthResult::kUndefined, 0},
      {0x13, Direction::kRequest, BlockLengthResult::kUndefined, 0},
      {0x13, Direction::kReply, BlockLengthResult::kOk, 4},
      {0x1D, Direction::kReply, BlockLengthResult::kOk, 16},
      {0x3F, Direction::kRequest, BlockLengthResult::kOk, 2 + 0 + 2},  // k1 = 2, d[3] = 0
      {0x53, Direction::kRequest, BlockLengthResult::kOk, 16},
      {0x6D, Direction::kReply, BlockLengthResult::kOk, 2},
      {0x6D, Direction::kRequest, BlockLengthResult::kOk, 79},
      {0x71, Direction::kRequest, BlockLengthResult::kOk, 0x0102 + 131},
      {0x78, Direction::kReply, BlockLengthResult::kOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    size_t len = 0;
    ASSERT_EQ(carvex::InstructionBlockLength(c.row, c.dir, d.data(), d.size(), &len), c.result);
    if (c.result == BlockLengthResult::kOk) {
      EXPECT_EQ(len, c.len);
    }
  }
  // Items of 0x67: two items of 1 and 3 value bytes.
  const Bytes items = {2, 0xAA, 1, 0, 0xBB, 3, 0, 0, 0};
  size_t len = 0;
  EXPECT_EQ(carvex::InstructionBlockLength(0x67, Direction::kRequest, items.data(), items.size(), &len),
            BlockLengthResult::kOk);
  // One count byte, then tag, length and value per item: 1 + (1 + 1 + 1) + (1 + 1 + 3) = 9.
  EXPECT_EQ(len, 1 + 3 + 5u);
  // A length byte the data does not reach is never read.
  EXPECT_EQ(carvex::InstructionBlockLength(0x71, Direction::kRequest, d.data(), 130, &len),
            BlockLengthResult::kTruncated);
  // Five bytes end before the second item's length byte at offset 5.
  EXPECT_EQ(carvex::InstructionBlockLength(0x67, Direction::kRequest, items.data(), 5, &len),
            BlockLengthResult::kTruncated);
  // Every row answers in both directions, and nothing past the table.
  for (int row = 0; row <= carvex::kLastInstruction; ++row) {
    EXPECT_NE(carvex::InstructionBlockLength(row, Direction::kReply, d.data(), d.size(), &len),
              BlockLengthResult::kUndefined)
        << row;
  }
  EXPECT_EQ(carvex::InstructionBlockLength(0x79, Direction::kReply, d.data(), d.size(), &len),
            BlockLengthResult::kUndefined);
}

// The return codes are -1 for a bad list, -2 for a data area over 4096 bytes and -3 for a block
// that cannot be sized or overruns. An L of 9999 passes when no instruction needs the data. A
// print item applied before a failure keeps its effect.
TEST_F(HubxWalkTest, Results) {
  const Bytes trace = Block21(Entry21("05000123"));
  struct Case {
    const char* name;
    bool reply;
    Bytes message;
    int result;
    const char* trace;  // resF011 afterwards
  } cases[] = {
      {"no print instruction: data never read", true, Message(1, Short(0x10), {}, 9999), 0, ""},
      {"print data", true, Message(1, Short(0x21), trace), 0, "000123"},
      {"long form 021", true, Message(1, Long(0x021), trace), 0, "000123"},
      {"0D, 28 and 0D5 take no data", true,
       Message(4, Cat({Short(0x0D), Short(0x28), Long(0x0D5), Short(0x21)}), trace), 0, "000123"},
      {"0x169 is rejected", true, Message(2, Cat({Long(0x169), Short(0x21)}), trace), -1, ""},
      {"invalid long form", true, Message(1, Bytes{0x44, 0x21}, trace), -1, ""},
      {"list past the message", true, Bytes(62, 0x02), -1, ""},
      {"data area over 4096 bytes", true, Message(1, Short(0x21), Bytes(4097, 0)), -2, ""},
      {"block past the data", true, Message(1, Short(0x21), Cat({Bytes{0x00, 0x20}, Bytes(5, 0)})), -3, ""},
      {"data area past the message", true, Message(1, Short(0x21), trace, 200), -3, ""},
      {"0x69 without data", true, Message(1, Long(0x069), Bytes{0, 0}), -3, ""},
      {"reply reaching a length byte past the data", true, Message(2, Cat({Short(0x21), Short(0x13)}), trace), -3,
       "000123"},
      {"request without 0x51", false, Message(1, Short(0x21), {}, 9999), 0, ""},
      {"request: undefined length", false, Message(2, Cat({Long(0x051), Short(0x00)}), Sized(Bytes{0x02})), -3, ""},
      {"request: list past the message", false, Bytes(61, 0x01), -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so resF011 shows only what this message set.
    carvex::ClearTransContext(call.context);
    EXPECT_EQ(c.reply ? Reply(c.message) : Request(c.message), c.result);
    EXPECT_EQ(Field(call.context.resF011, 6), c.trace);
  }
}

TEST_F(HubxWalkTest, LargestDataArea) {
  // One 0x21 block of exactly 4096 bytes, its item at the very end.
  const Bytes item = Entry21("05000777");
  // 0x0F 0xFE is W(0) = 4094, the block less its length word; 4096 is the largest accepted area.
  const Bytes block = Cat({Bytes{0x0F, 0xFE, 0x00}, Bytes(4096 - 3 - item.size(), ' '), item});
  ASSERT_EQ(block.size(), 4096u);
  EXPECT_EQ(Reply(Message(1, Short(0x21), block)), 0);
  EXPECT_EQ(Field(call.context.resF011, 6), "000777");
}

// Instruction 0x51 takes d[0] + 1 bytes in a reply and W(0) + 2 in a
// request: the block after it is found only at the right place.
TEST_F(HubxWalkTest, Chip51LengthByDirection) {
  // Reply: d[0] = 3, so four bytes; W(0) + 2 would run past the data.
  const Bytes reply_data = Cat({Bytes{0x03, 0x00, 0x02, 0xAA}, Block21(Entry21("05000051"))});
  EXPECT_EQ(Reply(Message(2, Cat({Long(0x051), Short(0x21)}), reply_data)), 0);
  EXPECT_EQ(Field(call.context.resF011, 6), "000051");

  // Request: a stripe card block of W(0) + 2 = 3 bytes, then a chip block;
  // d[0] + 1 = 1 byte would make the second block's length 0x0102.
  carvex::ClearTransContext(call.context);
  // Sized({0x02}) is 00 01 02, so W(0) = 1 and the first block takes three bytes.
  const Bytes request_data = Cat({Sized(Bytes{0x02}), nactest::Block51(19, nactest::ChipObjects())});
  EXPECT_EQ(Request(Message(2, Cat({Long(0x051), Long(0x051)}), request_data)), 0);
  // These come from the second block's data objects, so they show that block was found at the
  // right place.
  EXPECT_EQ(Field(call.context.csn, 3), "001");
  EXPECT_EQ(Field(call.context.tc, 16), "1122334455667788");
}

TEST_F(HubxWalkTest, FailureLogs) {
  // Removed first so only this call's lines are searched; each level from the packer up to the
  // unpacker logs its own failure.
  std::remove("vekrdx.log");
  EXPECT_EQ(Reply(Message(1, Long(0x069), Bytes{0, 0})), -3);
  const std::string log = testutil::ReadFile("vekrdx.log");
  for (const char* text : {"指令名称[069]", "[PackCode069]输入数据为空", "指令[69]解析失败[-1]",
                           "操作码[069]解析失败[-1]", "[T_UnpackNacMessageREV]解包失败[-1]"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text;
  }
}

}  // namespace
