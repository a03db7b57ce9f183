// Whatever a host sends and however its bytes arrive, reading the reply
// frame by its two length bytes stays inside the caller's 4096-byte buffer,
// takes no byte past the frame, keeps to its call limits, and on success
// gives the frame's total and first bytes as they were sent; a length out
// of range is refused.
//
// The bytes come as the two exchanges deliver them: on the plain line a
// receive takes whatever has arrived, up to what it asks; over TLS a
// receive gives at most the rest of one record, a wait is answered at once
// while a record has bytes left, and a receive right after a wait that ran
// out does not wait for a record.
//
// Input: a byte whose bit 0 chooses TLS and whose bits 1-3 are the periods
// of the first wait for the reply, then events, each a byte: low two bits
// 0 a piece (or record) arrives, its length the byte's upper six bits
// and the next byte (high first), its bytes after it; 1 a wait runs out; 2 a wait or a receive fails; 3 the host
// closes. After the last event the line stays silent.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "hostlink/hostlink.h"
#include "hostlink/reply_reader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

enum Event { kArrive, kWaitRunsOut, kFails, kCloses };

class ScriptedHost : public hostlink::ByteSource {
 public:
  ScriptedHost(bool tls, const uint8_t* data, size_t size) : tls_(tls), data_(data), size_(size) {}

  int WaitReadable(int timeout_ms) override {
    Check(timeout_ms > 0);
    Check(++waits_ <= kMaxWaits);
    idle_ = false;
    if (!pieces_.empty()) return 1;
    switch (Next()) {
      case kArrive: return 1;
      case kFails: return -1;
      case kCloses: return 1;  // the end of the stream is readable
      default: idle_ = true; return 0;
    }
  }

  int Receive(void* data, int n) override {
    Check(n > 0 && ++receives_ <= kMaxReceives);
    if (pieces_.empty()) {
      if (closed_) return 0;
      // After a wait ran out, TLS reads only what is already there.
      const Event e = tls_ && idle_ ? kWaitRunsOut : Next();
      if (e == kCloses) return 0;
      if (e != kArrive) return -1;
    }
    idle_ = false;
    // A stream receive takes every piece that has arrived; a TLS one stops
    // at the end of its record.
    size_t count = 0;
    while (count < static_cast<size_t>(n) && !pieces_.empty()) {
      std::vector<uint8_t>& p = pieces_.front();
      const size_t take = std::min(p.size(), static_cast<size_t>(n) - count);
      std::memcpy(static_cast<uint8_t*>(data) + count, p.data(), take);
      taken_.insert(taken_.end(), p.begin(), p.begin() + static_cast<long>(take));
      count += take;
      p.erase(p.begin(), p.begin() + static_cast<long>(take));
      if (!p.empty()) break;
      pieces_.pop_front();
      if (tls_) break;
    }
    return static_cast<int>(count);
  }

  const std::vector<uint8_t>& taken() const { return taken_; }
  int receives() const { return receives_; }

 private:
  // HLP_TcpRecvFrame's receive calls and the five periods of each wait
  // before one of them, and the first wait's periods.
  static constexpr int kMaxReceives = 20;
  static constexpr int kMaxWaits = 5 * kMaxReceives + 8;

  // The next event; an empty (zero-length) piece counts as a wait that
  // runs out. Silence once the input is used up.
  Event Next() {
    if (closed_ || at_ >= size_) return closed_ ? kCloses : kWaitRunsOut;
    const Event e = static_cast<Event>(data_[at_++] & 3);
    if (e == kCloses) closed_ = true;
    if (e != kArrive) return e;
    if (at_ >= size_) return kWaitRunsOut;
    const size_t asked = static_cast<size_t>(data_[at_ - 1] >> 2) << 8 | data_[at_];
    ++at_;
    const size_t len = std::min(asked, size_ - at_);
    if (len == 0) return kWaitRunsOut;
    pieces_.emplace_back(data_ + at_, data_ + at_ + len);
    at_ += len;
    return kArrive;
  }

  const bool tls_;
  const uint8_t* const data_;
  const size_t size_;
  size_t at_ = 0;
  std::deque<std::vector<uint8_t>> pieces_;
  std::vector<uint8_t> taken_;
  bool closed_ = false;
  bool idle_ = false;
  int waits_ = 0;
  int receives_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ScriptedHost host(data[0] & 1, data + 1, size - 1);
  if (hostlink::HLP_WaitReadable(host, (data[0] >> 1) & 7) < 0) return 0;

  // A buffer of exactly the callers' size, so that ASan sees any overrun.
  std::vector<unsigned char> buf(hostlink::kBufferSize);
  int total = -1;
  const int r = hostlink::HLP_TcpRecvFrame(host, buf.data(), &total);
  Check(r == hostlink::kFrameOk || r == hostlink::kFrameRecvError || r == hostlink::kFrameClosed ||
        r == hostlink::kFrameBadLength || r == hostlink::kFrameWaitFailed || r == hostlink::kFrameTooManyCalls);

  const std::vector<uint8_t>& taken = host.taken();
  const int want = taken.size() >= 2 ? 2 + (taken[0] << 8 | taken[1]) : -1;
  // Nothing is taken past the frame, nor past the header of a bad length.
  if (want >= 0) Check(static_cast<int>(taken.size()) <= (want < 4 || want > 9999 ? 2 : want));
  if (r == hostlink::kFrameOk) {
    Check(total == want && want >= 4 && want <= 9999 && static_cast<int>(taken.size()) == want);
    const size_t kept = std::min<size_t>(static_cast<size_t>(want), buf.size());
    Check(std::memcmp(buf.data(), taken.data(), kept) == 0);
  } else {
    Check(total == -1);
    // A length out of range is refused as such, and only it.
    if (want >= 0 && (want < 4 || want > 9999)) Check(r == hostlink::kFrameBadLength);
    if (r == hostlink::kFrameBadLength) Check(want < 4 || want > 9999);
  }
  Check(host.receives() <= 20);
  return 0;
}
