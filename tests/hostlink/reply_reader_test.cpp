/*
 * Tests how HLP_TcpRecvFrame reads a frame (a two-byte big-endian body length, then the body) and
 * how spare-pool strings split into entries. Pieces stands in for the host connection by handing
 * out scripted chunks. Frame and Split build those chunks. StillClock replaces the process clock
 * and advances only when Trickle waits, so deadline cases run without real time passing. The
 * global environment points the library log at a scratch folder before any test runs.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostlink/hostlink_log.h"
#include "common/log.h"
#include "hostlink/reply_reader.h"
#include "hostlink/spare_pool.h"
#include "platform/clock.h"
#include "testutil.h"

namespace {

// The readers log as hostlink does; their lines go to a scratch folder.
class LogToScratch : public ::testing::Environment {
 public:
  void SetUp() override {
    common::LibraryLog().set_config(hostlink::kLogConfig);
    common::LibraryLog().set_folder(dir_.path());
  }
  testutil::ScopedTempDir dir_;
};
// gtest takes ownership of the environment and calls SetUp before the first test; the pointer
// exists so the registration runs during static initialisation.
const ::testing::Environment* const kLogToScratch = ::testing::AddGlobalTestEnvironment(new LogToScratch);

using hostlink::ByteSource;

// Bytes arrive in the given pieces; one receive call returns at most one
// piece (or part of it, when the caller asks for less).
class Pieces : public ByteSource {
 public:
  explicit Pieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  // Reports readable while pieces remain and nothing readable once they are used up, so only
  // Receive decides between a closed and a failed connection.
  int WaitReadable(int) override { return next_ < pieces_.size() ? 1 : 0; }
  int Receive(void* data, int n) override {
    ++calls;
    // With the pieces used up, the result is 0 (peer closed) when closed_ is set and -1 otherwise.
    if (next_ >= pieces_.size()) return closed_ ? 0 : -1;
    std::string& p = pieces_[next_];
    int take = std::min<int>(n, static_cast<int>(p.size()));
    std::memcpy(data, p.data(), static_cast<size_t>(take));
    p.erase(0, static_cast<size_t>(take));
    // A piece larger than the request stays partly in place, and the next call continues from the
    // remainder, so one piece may take several calls.
    if (p.empty()) ++next_;
    return take;
  }
  int calls = 0;
  bool closed_ = true;

 private:
  std::vector<std::string> pieces_;
  size_t next_ = 0;
};

// For example, Frame(300) gives the bytes 0x01 and 0x2C followed by 300 fill bytes, 302 bytes in
// all; the cases expect the total to include the two length bytes.
std::string Frame(int body_len, char fill = 'x') {
  std::string f;
  f.push_back(static_cast<char>((body_len >> 8) & 0xFF));
  f.push_back(static_cast<char>(body_len & 0xFF));
  return f + std::string(static_cast<size_t>(body_len), fill);
}

std::vector<std::string> Split(const std::string& s, size_t piece) {
  std::vector<std::string> out;
  // The last piece may be short: a 10-byte string cut at 4 gives pieces of 4, 4 and 2.
  for (size_t i = 0; i < s.size(); i += piece) out.push_back(s.substr(i, piece));
  return out;
}

TEST(TcpRecvFrame, Results) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    int result;
    int total;
  } cases[] = {
      {"whole frame", {Frame(118)}, 0, 120},
      {"header then body in pieces",
       {Frame(300).substr(0, 2), Frame(300).substr(2, 100), Frame(300).substr(102)},
       0,
       302},
      {"total 3 refused", {Frame(1)}, hostlink::kFrameBadLength, 0},
      {"total 4 accepted", {Frame(2)}, 0, 4},
      {"total 9999 read, 10000 refused", {Frame(9997)}, 0, 9999},
      {"total 10000", {Frame(9998)}, hostlink::kFrameBadLength, 0},
      {"closed at once", {}, hostlink::kFrameClosed, 0},
      {"one length byte, then closed", {std::string(1, '\0')}, hostlink::kFrameClosed, 0},
      {"length bytes apart", {Frame(118).substr(0, 1), Frame(118).substr(1, 1), Frame(118).substr(2)}, 0, 120},
      {"length bytes apart, body whole", {Frame(300).substr(0, 1), Frame(300).substr(1)}, 0, 302},
      {"closed inside the body", {Frame(50).substr(0, 20)}, hostlink::kFrameClosed, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pieces src(c.pieces);
    unsigned char buf[4096];
    // Starting from -7 means a total left unwritten on success fails the check.
    int total = -7;
    EXPECT_EQ(hostlink::HLP_TcpRecvFrame(src, buf, &total), c.result);
    if (c.result == 0) {
      EXPECT_EQ(total, c.total);
      // The buffer holds only 4096 bytes, so a longer frame is compared on its first 4096 bytes.
      int kept = std::min(total, 4096);
      std::string all;
      for (auto& p : c.pieces) all += p;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(kept)),
                all.substr(0, static_cast<size_t>(kept)));
    }
  }
}

TEST(TcpRecvFrame, AtMostTwentyReceiveCalls) {
  // The header, then the body in pieces of 10: 19 pieces still fit in 20
  // receive calls, 20 pieces do not.
  for (int pieces_of_body : {19, 20}) {
    // With 19 body pieces, one header piece plus 19 makes exactly 20 calls. With 20 body pieces
    // the frame would need 21 calls, and the reader stops after its twentieth.
    std::string f = Frame(pieces_of_body * 10);
    std::vector<std::string> pieces{f.substr(0, 2)};
    for (auto& p : Split(f.substr(2), 10)) pieces.push_back(p);
    Pieces src(pieces);
    unsigned char buf[4096];
    int total = 0;
    int r = hostlink::HLP_TcpRecvFrame(src, buf, &total);
    EXPECT_EQ(r, pieces_of_body == 19 ? 0 : hostlink::kFrameTooManyCalls) << pieces_of_body;
    EXPECT_EQ(src.calls, 20);
  }
}

TEST(TcpRecvFrame, LongFrameNeverOverrunsTheBuffer) {
  // The caller's buffer sits between guards; a 9999-byte frame fills it
  // and the rest is read and dropped.
  struct {
    unsigned char before[64];
    unsigned char buf[4096];
    unsigned char after[64];
  } area;
  // 0x5A marks the guards; any write outside buf changes one of them.
  std::memset(&area, 0x5A, sizeof area);
  std::string f = Frame(9997, 'y');
  // The 9999 bytes arrive as pieces of 4096, 4096 and 1807.
  Pieces src(Split(f, 4096));
  int total = 0;
  EXPECT_EQ(hostlink::HLP_TcpRecvFrame(src, area.buf, &total), 0);
  EXPECT_EQ(total, 9999);
  for (unsigned char c : area.before) ASSERT_EQ(c, 0x5A);
  for (unsigned char c : area.after) ASSERT_EQ(c, 0x5A);
  // With 2 header bytes in front, byte 4095 is body, which shows the buffer was filled to its end.
  EXPECT_EQ(area.buf[4095], 'y');
}

// A clock that only moves when the source below waits.
class StillClock : public platform::Clock {
 public:
  // Installs itself as the process clock and removes itself in the destructor, so only one
  // StillClock should exist at a time.
  StillClock() { platform::SetClockForTesting(this); }
  ~StillClock() override { platform::SetClockForTesting(nullptr); }
  platform::LocalTime Now() override { return {}; }
  int64_t MonotonicMs() override { return ms; }
  void SleepMs(int n) override { ms += n; }
  int64_t ms = 0;
};

// A host that trickles its bytes, one every `gap_ms`.
class Trickle : public ByteSource {
 public:
  Trickle(StillClock& clock, std::string bytes, int gap_ms) : clock_(clock), bytes_(std::move(bytes)), gap_(gap_ms) {}
  // A timeout shorter than the gap uses up the whole timeout and reports nothing; otherwise the
  // clock moves on by the gap and one byte is ready.
  int WaitReadable(int timeout_ms) override {
    if (timeout_ms < gap_) {
      clock_.ms += timeout_ms;
      return 0;
    }
    clock_.ms += gap_;
    return 1;
  }
  int Receive(void* data, int) override {
    if (next_ >= bytes_.size()) return 0;
    static_cast<unsigned char*>(data)[0] = static_cast<unsigned char>(bytes_[next_++]);
    return 1;
  }

 private:
  StillClock& clock_;
  std::string bytes_;
  int gap_;
  size_t next_ = 0;
};

// A deadline bounds the whole frame: 20 bytes at 300 ms a byte take 5.7 s
// after the first; with 1 s left the reader gives up by then.
TEST(TcpRecvFrame, DeadlineBoundsTheWholeFrame) {
  struct {
    int64_t deadline;
    int result;
  } cases[] = {{1000, hostlink::kFrameLate}, {10000, 0}, {hostlink::kNoDeadline, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.deadline);
    StillClock clock;
    Trickle src(clock, Frame(18), 300);
    unsigned char buf[4096];
    int total = 0;
    EXPECT_EQ(hostlink::HLP_TcpRecvFrame(src, buf, &total, c.deadline), c.result);
    if (c.result == hostlink::kFrameLate) {
      // The clock moves only inside WaitReadable, so this checks that the reader stopped waiting
      // before passing the deadline.
      EXPECT_LE(clock.ms, c.deadline);
    } else {
      // 20 bytes at 300 ms each take 6000 ms, inside the 10000 ms deadline.
      EXPECT_EQ(total, 20);
    }
  }
}

TEST(SparePool, EntriesAndParts) {
  // Entries are separated by '|' and numbered from 1, so index 2 is the second entry and index 3,
  // past the end, gives an empty entry.
  const std::string pool = "10.1.1.2:19003|10.1.1.3:19004";
  EXPECT_EQ(hostlink::SpareCount(pool), 2);
  hostlink::SpareEntry e = hostlink::SpareEntryAt(pool, 2);
  EXPECT_EQ(e.entry, "10.1.1.3:19004");
  EXPECT_EQ(e.address, "10.1.1.3");
  EXPECT_EQ(e.port, "19004");
  EXPECT_EQ(hostlink::SpareEntryAt(pool, 3).entry, "");

  // One colon: one entry, whose port is empty.
  const std::string odd = "10.1.1.2|10.1.1.3:19003";
  EXPECT_EQ(hostlink::SpareCount(odd), 1);
  e = hostlink::SpareEntryAt(odd, 1);
  EXPECT_EQ(e.address, "10.1.1.2");
  EXPECT_EQ(e.port, "");

  // The port stops at the next colon, so "a:1:2" gives port "1".
  e = hostlink::SpareEntryAt("a:1:2|b", 1);
  EXPECT_EQ(e.port, "1");
  EXPECT_EQ(hostlink::SpareCount(""), 0);
  // The entry is capped at 255 characters of the 602-character input.
  EXPECT_EQ(hostlink::SpareEntryAt(std::string(600, 'x') + ":1", 1).entry.size(), 255u);
}

}  // namespace
