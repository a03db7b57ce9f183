// PIN pad frames: building, and reading from a scripted line on a fake
// clock, so that every time limit is checked to the millisecond.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/pad_frame.h"
#include "common/fake_clock.h"
#include "testutil.h"

namespace {

using carvex::PadByteSource;

std::string Frame(const std::string& payload) {
  std::vector<uint8_t> out(payload.size() + carvex::kPadFrameOverhead);
  int n = carvex::BuildPadFrame(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()),
                                out.data());
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return std::string(out.begin(), out.end());
}

// Every byte value, STX and ETX included, in a payload of `n` bytes.
std::string Payload(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 2) & 0xFF);
  return s;
}

// A line whose bytes arrive at given times on the fake clock. A read takes
// what has arrived; with nothing there it lets the clock run to the next
// arrival or to the end of its time-out.
class ScriptedLine : public PadByteSource {
 public:
  explicit ScriptedLine(testutil::ScopedFakeClock& clock) : clock_(clock) {}

  // `bytes` arrive at `at_ms`, after everything added before.
  ScriptedLine& At(int64_t at_ms, const std::string& bytes) {
    for (char c : bytes) {
      bytes_.push_back(static_cast<uint8_t>(c));
      times_.push_back(at_ms);
    }
    return *this;
  }
  // Reads deliver at most the first `consumed` bytes, then fail.
  void FailAfter(size_t consumed) { fail_after_ = static_cast<int64_t>(consumed); }

  int Read(uint8_t* buf, int n, int timeout_ms) override {
    ++reads_;
    if (fail_after_ >= 0 && static_cast<int64_t>(consumed_) >= fail_after_) return -1;
    int64_t now = clock_.ms_;
    if (consumed_ == bytes_.size() || times_[consumed_] > now) {
      if (consumed_ == bytes_.size() || times_[consumed_] > now + timeout_ms) {
        clock_.ms_ = now + timeout_ms;
        return 0;
      }
      clock_.ms_ = times_[consumed_];
    }
    int got = 0;
    size_t end = fail_after_ >= 0 ? static_cast<size_t>(fail_after_) : bytes_.size();
    while (got < n && consumed_ < end && consumed_ < bytes_.size() && times_[consumed_] <= clock_.ms_) {
      buf[got++] = bytes_[consumed_++];
    }
    return got;
  }

  size_t consumed() const { return consumed_; }
  int reads() const { return reads_; }

 private:
  testutil::ScopedFakeClock& clock_;
  std::vector<uint8_t> bytes_;
  std::vector<int64_t> times_;
  size_t consumed_ = 0;
  int64_t fail_after_ = -1;
  int reads_ = 0;
};

class PadFrameTest : public ::testing::Test {
 protected:
  int Read(ScriptedLine& line, int seconds, int64_t stop_at = -1) {
    len_ = 0xFFFF;
    return carvex::ReadPadFrame(line, out_.data(), &len_, seconds, stop_at);
  }
  std::string Got() const { return std::string(out_.begin(), out_.begin() + len_); }

  testutil::ScopedFakeClock clock_{platform::LocalTime{2026, 3, 1, 10, 0, 0, 0}};
  std::vector<uint8_t> out_ = std::vector<uint8_t>(carvex::kPadMaxPayload);
  uint16_t len_ = 0;
};

TEST(PadFrame, BuildsLengthPayloadEtxAndLrc) {
  struct Case {
    std::string payload;
    const char* hex;
  };
  const Case cases[] = {
      {"", "02 00 00 03 03"},
      {"AB", "02 00 02 41 42 03 02"},
      {std::string("\x02\x03\x00", 3), "02 00 03 02 03 00 03 01"},
  };
  for (const Case& c : cases) EXPECT_EQ(testutil::Hex(Frame(c.payload)), c.hex);

  // Both length bytes enter the check byte: 0x01 ^ 0x2C ^ 0x03 over 300 zeros.
  std::string big = Frame(std::string(300, '\0'));
  EXPECT_EQ(testutil::Hex(big.substr(0, 3)), "02 01 2c");
  EXPECT_EQ(testutil::Hex(big.substr(303)), "03 2e");

  uint8_t out[8] = {0xAA};
  EXPECT_EQ(carvex::BuildPadFrame(out, carvex::kPadMaxPayload + 1, out), -1);
  EXPECT_EQ(carvex::BuildPadFrame(out, -1, out), -1);
  EXPECT_EQ(out[0], 0xAA);
}

TEST_F(PadFrameTest, RoundTripOfEveryByteValue) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{4096}}) {
    SCOPED_TRACE(n);
    ScriptedLine line(clock_);
    line.At(0, Frame(Payload(n)));
    ASSERT_EQ(Read(line, 1), carvex::kPadReadOk);
    EXPECT_EQ(len_, n);
    EXPECT_TRUE(Got() == Payload(n));
  }
}

// What arrives on the line, the result, and how many bytes the reader took:
// never a byte past its frame, and nothing of a payload that is too long.
TEST_F(PadFrameTest, ResultsOfFaultyFrames) {
  const std::string good = Frame("hello");
  std::string bad_lrc = good;
  bad_lrc.back() ^= 0x40;
  std::string no_etx = good;
  no_etx[3 + 5] = 0x04;
  no_etx.back() ^= 0x03 ^ 0x04;  // the check byte still matches the bytes sent
  const std::string too_long = std::string("\x02\x10\x01", 3) + Payload(4097) + "\x03\x00";
  struct Case {
    const char* what;
    std::string wire;
    int result;
    size_t consumed;
    std::string payload;
  };
  const Case cases[] = {
      {"good frame, next frame's start after it", good + std::string("\x02\x00", 2), 0, good.size(), "hello"},
      {"junk before STX", std::string("\x00\x03\xff\x41", 4) + good, 0, 4 + good.size(), "hello"},
      {"wrong LRC", bad_lrc, -5, good.size(), ""},
      {"no ETX after the payload", no_etx, -4, good.size(), ""},
      {"length 4097", too_long, -6, 3, ""},
      {"length 0xffff", std::string("\x02\xff\xff", 3) + "xyz", -6, 3, ""},
      {"one length byte only", std::string("\x02\x00", 2), -2, 2, ""},
      {"cut short in the payload", good.substr(0, 6), -3, 6, ""},
      {"no ETX nor LRC", good.substr(0, 8), -3, 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line(clock_);
    line.At(clock_.ms_, c.wire);
    EXPECT_EQ(Read(line, 1), c.result);
    EXPECT_EQ(line.consumed(), c.consumed);
    if (c.result == 0) {
      EXPECT_EQ(Got(), c.payload);
    }
  }
}

// A silent pad gets 2 * T + 1 half-second attempts; the wait sleeps through
// them instead of polling.
TEST_F(PadFrameTest, SilentPadGivesUpAfterTheAttempts) {
  for (int seconds : {0, 1, 15, 45, 120}) {
    SCOPED_TRACE(seconds);
    ScriptedLine line(clock_);
    int64_t start = clock_.ms_;
    EXPECT_EQ(Read(line, seconds), carvex::kPadNoFrame);
    EXPECT_EQ(clock_.ms_ - start, (2 * seconds + 1) * 500);
    EXPECT_LE(line.reads(), 2);
  }
}

TEST_F(PadFrameTest, FrameJustInsideTheWaitIsTaken) {
  ScriptedLine line(clock_);
  line.At(15499, Frame("late"));
  EXPECT_EQ(Read(line, 15), 0);
  EXPECT_EQ(Got(), "late");
}

// Every byte other than STX starts the count of attempts again; a stream
// that never brings STX still ends after 2 * T seconds.
TEST_F(PadFrameTest, JunkRestartsTheWaitWithinAnOverallBound) {
  {
    SCOPED_TRACE("junk, then silence");
    ScriptedLine line(clock_);
    line.At(3000, "\x7f");
    EXPECT_EQ(Read(line, 15), carvex::kPadNoFrame);
    EXPECT_EQ(clock_.ms_, 3000 + 15500);
  }
  {
    SCOPED_TRACE("junk keeps a late frame within reach");
    clock_.ms_ = 0;
    ScriptedLine line(clock_);
    line.At(2000, std::string(1, '\0')).At(3900, Frame("ok"));
    EXPECT_EQ(Read(line, 2), 0);
    EXPECT_EQ(Got(), "ok");
  }
  {
    SCOPED_TRACE("junk that never stops");
    clock_.ms_ = 0;
    ScriptedLine line(clock_);
    for (int64_t t = 400; t < 100000; t += 400) line.At(t, "\x55");
    EXPECT_EQ(Read(line, 2), carvex::kPadNoFrame);
    EXPECT_EQ(clock_.ms_, 4000);
  }
  {
    SCOPED_TRACE("the caller's end comes first");
    clock_.ms_ = 0;
    ScriptedLine line(clock_);
    line.At(1000, "\x55").At(8000, Frame("too late"));
    EXPECT_EQ(Read(line, 45, 5000), carvex::kPadNoFrame);
    EXPECT_EQ(clock_.ms_, 5000);
  }
}

// After STX: the two length bytes within 500 ms together, then each byte
// within 500 ms of the one before.
TEST_F(PadFrameTest, ByteTimeLimitsAfterStx) {
  const std::string f = Frame("abc");  // 02 00 03 61 62 63 03 LRC
  struct Arrival {
    int64_t at;
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    int result;
  };
  const Case cases[] = {
      {"length bytes 500 ms after STX", {{0, f.substr(0, 1)}, {500, f.substr(1)}}, 0},
      {"length bytes 501 ms after STX", {{0, f.substr(0, 1)}, {501, f.substr(1)}}, -2},
      {"length bytes 300 + 300 ms apart", {{0, f.substr(0, 1)}, {300, f.substr(1, 1)}, {600, f.substr(2)}}, -2},
      {"payload bytes 499 ms apart",
       {{0, f.substr(0, 3)}, {499, f.substr(3, 1)}, {998, f.substr(4, 1)}, {1497, f.substr(5, 1)}, {1996, f.substr(6)}},
       0},
      {"one payload byte 501 ms late", {{0, f.substr(0, 4)}, {501, f.substr(4)}}, -3},
      {"LRC 501 ms after ETX", {{0, f.substr(0, 7)}, {501, f.substr(7)}}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock_.ms_ = 0;
    ScriptedLine line(clock_);
    for (const Arrival& a : c.arrivals) line.At(a.at, a.bytes);
    EXPECT_EQ(Read(line, 1), c.result);
  }
}

TEST_F(PadFrameTest, LineFailureEndsTheReadAtOnce) {
  const std::string f = Frame("abc");
  struct Case {
    size_t fail_after;
    int result;
  };
  const Case cases[] = {{0, -1}, {1, -2}, {2, -2}, {3, -3}, {7, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_after);
    clock_.ms_ = 0;
    ScriptedLine line(clock_);
    line.At(0, f);
    line.FailAfter(c.fail_after);
    EXPECT_EQ(Read(line, 45), c.result);
    EXPECT_EQ(clock_.ms_, 0);
  }
}

TEST_F(PadFrameTest, ReadBytesKeepsOneBudgetForAll) {
  ScriptedLine line(clock_);
  line.At(100, "a").At(450, "b").At(700, "c");
  uint8_t buf[3];
  EXPECT_TRUE(carvex::ReadPadBytes(line, buf, 2, 500));
  EXPECT_EQ(clock_.ms_, 450);
  EXPECT_FALSE(carvex::ReadPadBytes(line, buf, 2, 500));
  EXPECT_EQ(clock_.ms_, 950);
  // With no time at all, what is already there still counts.
  ScriptedLine waiting(clock_);
  waiting.At(clock_.ms_, "z");
  EXPECT_TRUE(carvex::ReadPadBytes(waiting, buf, 1, 0));
  EXPECT_EQ(buf[0], 'z');
  EXPECT_FALSE(carvex::ReadPadBytes(waiting, buf, 1, 0));
  EXPECT_EQ(clock_.ms_, 950);
}

}  // namespace
