// The engine's exception barrier: whatever a call throws stays inside the
// engine and becomes an answer in the caller's record.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "carvex/engine.h"
#include "records/trans_record.h"
#include "testutil.h"

namespace {

using records::TransRecord;

// The earlier resp_chin text is longer than 40 bytes, so the copy fills the whole field with no
// terminator. Every other field set here must come back byte for byte, so a barrier that wrote
// anywhere else would fail the comparison.
TransRecord CallerRecord() {
  TransRecord r = {};
  std::memcpy(r.tratype, "000", 3);
  std::memcpy(r.resp_code, "ER", 2);
  std::memcpy(r.amount, "000000012345", 12);
  std::memcpy(r.resp_chin, "an earlier text that is longer than the new one", 40);
  std::memcpy(r.mer_id, "898000000000001", 15);
  return r;
}

std::string Bytes(const TransRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// The cases cover a standard exception, an allocation failure, a thrown int that no std::exception
// handler would catch, and a throw that comes after the call has already changed the record.
TEST(EngineBarrierTest, ThrownFaultsBecomeTheCheckTheLastTransactionAnswer) {
  struct Case {
    const char* name;
    int (*run)(TransRecord*);
    const char* card_no;  // what the call wrote there before it threw, or nullptr
  };
  const Case cases[] = {
      {"runtime_error", [](TransRecord*) -> int { throw std::runtime_error("x"); }, nullptr},
      {"bad_alloc", [](TransRecord*) -> int { throw std::bad_alloc(); }, nullptr},
      {"not an exception class", [](TransRecord*) -> int { throw 7; }, nullptr},
      {"after writing the record",
       [](TransRecord* r) -> int {
         // This write must still be in the record after the barrier answers: the barrier only
         // replaces resp_code and resp_chin and does not restore the rest.
         std::memcpy(r->card_no, "622202******1234", 16);
         throw std::length_error("y");
       },
       "622202******1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransRecord record = CallerRecord();
    int ret = 0;
    // EXPECT_NO_THROW shows that nothing leaves CallWithinBarrier. -19 with Y5 is the same answer
    // for every kind of throw.
    EXPECT_NO_THROW(ret = carvex::CallWithinBarrier(&record, c.run));
    EXPECT_EQ(ret, -19);
    EXPECT_EQ(testutil::Field(record.resp_code, 2), "Y5");
    EXPECT_EQ(testutil::Field(record.resp_chin, 40), "请重打上笔交易结果,确定交易是否成功!");
    // The rest of the record is as the call left it.
    TransRecord rest = record;
    TransRecord expected = CallerRecord();
    if (c.card_no != nullptr) std::memcpy(expected.card_no, c.card_no, std::strlen(c.card_no));
    std::memset(rest.resp_code, 0, sizeof rest.resp_code);
    std::memset(rest.resp_chin, 0, sizeof rest.resp_chin);
    std::memset(expected.resp_code, 0, sizeof expected.resp_code);
    std::memset(expected.resp_chin, 0, sizeof expected.resp_chin);
    EXPECT_EQ(Bytes(rest), Bytes(expected));
  }
}

TEST(EngineBarrierTest, ACallThatReturnsPassesThrough) {
  TransRecord record = CallerRecord();
  // A call that returns is not touched: its return value -17 and its own resp_code "51" come
  // through, and Y5 does not appear.
  const int ret = carvex::CallWithinBarrier(&record, [](TransRecord* r) -> int {
    std::memcpy(r->resp_code, "51", 2);
    return -17;
  });
  EXPECT_EQ(ret, -17);
  TransRecord expected = CallerRecord();
  std::memcpy(expected.resp_code, "51", 2);
  EXPECT_EQ(Bytes(record), Bytes(expected));
}

}  // namespace
