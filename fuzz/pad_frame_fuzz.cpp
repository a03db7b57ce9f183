// Whatever a PIN pad sends and however its bytes are spread over time, the
// frame reader stays inside the caller's 4096-byte buffer, takes no byte
// past its frame, returns one of its results, keeps its time limits and
// makes no read that neither brings a byte nor ends the wait.
//
// Input: byte 0 is the receive limit T in seconds, byte 1 the caller's end
// of the wait for STX in tenths of a second (0: none); then arrivals, each a
// gap byte (milliseconds / 8 after the previous arrival; 0xFF: the line
// fails here), a length byte and that many bytes. After the last arrival
// the line stays silent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carvex/pad_frame.h"
#include "platform/clock.h"

namespace {

class FuzzClock : public platform::Clock {
 public:
  platform::LocalTime Now() override { return platform::LocalTime{2026, 1, 1, 0, 0, 0, 0}; }
  int64_t MonotonicMs() override { return ms; }
  void SleepMs(int n) override { ms += n > 0 ? n : 0; }
  int64_t ms = 0;
};

FuzzClock* TheClock() {
  static FuzzClock* clock = [] {
    auto* c = new FuzzClock;
    platform::SetClockForTesting(c);
    return c;
  }();
  return clock;
}

class TimedLine : public carvex::PadByteSource {
 public:
  TimedLine(FuzzClock& clock, const uint8_t* data, size_t size) : clock_(clock) {
    int64_t at = clock.ms;
    size_t i = 0;
    while (i + 1 < size) {
      uint8_t gap = data[i];
      size_t len = data[i + 1];
      i += 2;
      if (gap == 0xFF) {
        fail_at_ = bytes_.size();
        break;
      }
      at += gap * 8;
      for (size_t k = 0; k < len && i < size; ++k, ++i) {
        bytes_.push_back(data[i]);
        times_.push_back(at);
      }
    }
  }

  int Read(uint8_t* buf, int n, int timeout_ms) override {
    ++reads_;
    if (n <= 0 || timeout_ms < 0) std::abort();
    if (consumed_ == fail_at_) return -1;
    size_t end = fail_at_ < bytes_.size() ? fail_at_ : bytes_.size();
    if (consumed_ == end || times_[consumed_] > clock_.ms) {
      if (consumed_ == end || times_[consumed_] > clock_.ms + timeout_ms) {
        clock_.ms += timeout_ms;
        return 0;
      }
      clock_.ms = times_[consumed_];
    }
    int got = 0;
    while (got < n && consumed_ < end && times_[consumed_] <= clock_.ms) buf[got++] = bytes_[consumed_++];
    return got;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t consumed() const { return consumed_; }
  size_t reads() const { return reads_; }

 private:
  FuzzClock& clock_;
  std::vector<uint8_t> bytes_;
  std::vector<int64_t> times_;
  size_t consumed_ = 0;
  size_t fail_at_ = SIZE_MAX;
  size_t reads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FuzzClock& clock = *TheClock();
  const int seconds = data[0];
  const int64_t start = clock.ms;
  const int64_t stop_at = data[1] == 0 ? -1 : start + data[1] * 100;
  TimedLine line(clock, data + 2, size - 2);

  // Exactly the size callers pass, so that ASan sees any overrun.
  std::vector<uint8_t> out(carvex::kPadMaxPayload);
  uint16_t len = 0;
  int r = carvex::ReadPadFrame(line, out.data(), &len, seconds, stop_at);

  if (r > 0 || r < -6) std::abort();
  // Every read brings bytes or ends the wait it belongs to.
  if (line.reads() > line.consumed() + 1) std::abort();
  // The wait for STX and then at most 500 ms per byte of the longest frame.
  int64_t stx_bound = 2000 * static_cast<int64_t>(seconds);
  if (stx_bound < (2 * seconds + 1) * 500) stx_bound = (2 * seconds + 1) * 500;
  if (clock.ms - start > stx_bound + 500 * (carvex::kPadMaxPayload + 3)) std::abort();

  const std::vector<uint8_t>& wire = line.bytes();
  if (r == carvex::kPadReadOk) {
    // The bytes taken end with exactly the frame of the payload returned.
    if (len > carvex::kPadMaxPayload || line.consumed() < len + 5u) std::abort();
    std::vector<uint8_t> frame(len + 5u);
    carvex::BuildPadFrame(out.data(), len, frame.data());
    if (std::memcmp(frame.data(), wire.data() + line.consumed() - frame.size(), frame.size()) != 0) std::abort();
  } else if (r == carvex::kPadTooLong) {
    // Refused on its length: nothing after the length bytes was taken.
    size_t c = line.consumed();
    if (c < 3 || wire[c - 3] != carvex::kPadStx || ((wire[c - 2] << 8) | wire[c - 1]) <= carvex::kPadMaxPayload) {
      std::abort();
    }
  }
  return 0;
}
