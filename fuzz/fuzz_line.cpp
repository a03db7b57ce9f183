/*
 * Stands in for the kit's serial port with a scripted line and a fake clock, so every port reads
 * from and writes to the one shared Line. Script turns the fuzz input into queued arrivals.
 * WaitRead moves the fake clock by each arrival's gap and puts its bytes in `available`. Read and
 * WaitRead then hand out those bytes and record them in `taken`, while Write appends to `written`.
 * Script has to run before the reads it feeds.
 */
#include "fuzz_line.h"

#include <cstring>
#include <string_view>

#include "platform/serial.h"

namespace fuzzline {

FakeClock& Clock() {
  // The clock is made and installed once, on first use, and is never deleted, so the installed
  // pointer stays valid for every later run.
  static FakeClock* clock = [] {
    auto* c = new FakeClock;
    platform::SetClockForTesting(c);
    return c;
  }();
  return *clock;
}

Line& TheLine() {
  static Line line;
  return line;
}

namespace {

// Example: payload {0x41} gives 02 00 01 41 03 and then a check byte of 00^01^41^03 = 0x43; the
// check covers the length bytes, the payload and ETX, but not STX.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
  const size_t n = payload.size();
  std::vector<uint8_t> f;
  f.reserve(n + 5);
  f.push_back(0x02);
  f.push_back(static_cast<uint8_t>(n >> 8));
  f.push_back(static_cast<uint8_t>(n));
  f.insert(f.end(), payload.begin(), payload.end());
  f.push_back(0x03);
  uint8_t lrc = 0;
  for (size_t i = 1; i < f.size(); ++i) lrc ^= f[i];
  f.push_back(lrc);
  return f;
}

}  // namespace

void Script(const uint8_t* data, size_t size, const uint8_t (&header)[7]) {
  Line& line = TheLine();
  // Emptying first keeps a previous input's unread arrivals, counters and recorded bytes out of
  // this run.
  Release();
  size_t i = 0;
  while (i < size) {
    Arrival a;
    const uint8_t c = data[i++];
    a.kind = c & 3;
    // c >> 2 runs from 0 to 63, so a gap is 0 to 6300 ms; c = 0x0D gives kind 1 with a gap of 300
    // ms.
    a.gap_ms = (c >> 2) * 100;
    if (a.kind != kFails) {
      size_t n = 0;
      if (i < size) n = static_cast<size_t>(data[i++]) << 8;
      if (i < size) n |= data[i++];
      // A length past the input's end is cut to what is left, so a short input ends its last
      // arrival early.
      if (n > size - i) n = size - i;
      std::vector<uint8_t> bytes(data + i, data + i + n);
      i += n;
      if (a.kind == kFramed) {
        // An empty body leaves the payload empty, so the arrival is a bare five-byte frame without
        // the header.
        if (!bytes.empty()) {
          a.payload.push_back(bytes[0]);
          a.payload.insert(a.payload.end(), header, header + 7);
          a.payload.insert(a.payload.end(), bytes.begin() + 1, bytes.end());
        }
        a.bytes = Frame(a.payload);
      } else if (a.kind == kRawPayload) {
        a.payload = bytes;
        a.bytes = Frame(a.payload);
      } else {
        a.bytes = bytes;
      }
    }
    line.arrivals.push_back(std::move(a));
  }
}

bool NextArrival(Arrival* out) {
  Line& line = TheLine();
  if (line.head == line.arrivals.size()) return false;
  *out = std::move(line.arrivals[line.head++]);
  return true;
}

void Release() { TheLine() = Line(); }

bool SplitFrames(const std::vector<uint8_t>& wire, std::vector<std::vector<uint8_t>>* payloads) {
  size_t i = 0;
  while (i < wire.size()) {
    if (wire.size() - i < 5 || wire[i] != 0x02) return false;
    // SplitFrames checks frames built by Frame: STX, a high-first length, the payload, ETX and the
    // check byte, n + 5 bytes in all.
    const size_t n = static_cast<size_t>(wire[i + 1]) << 8 | wire[i + 2];
    if (wire.size() - i < n + 5 || wire[i + 3 + n] != 0x03) return false;
    uint8_t lrc = 0;
    for (size_t k = i + 1; k < i + 4 + n; ++k) lrc ^= wire[k];
    if (wire[i + 4 + n] != lrc) return false;
    payloads->emplace_back(wire.begin() + static_cast<long>(i + 3), wire.begin() + static_cast<long>(i + 3 + n));
    i += n + 5;
  }
  return true;
}

}  // namespace fuzzline

// The kit's serial port, on the scripted line.
namespace platform {

std::string PortDevicePath(std::string_view name) { return std::string(name); }

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(std::string_view name) {
  Close();
  if (name.empty()) return false;
  fuzzline::TheLine().opened = std::string(name);
  handle_ = 1;
  return true;
}

bool SerialPort::IsOpen() const { return handle_ >= 0; }

void SerialPort::Close() { handle_ = -1; }

bool SerialPort::SetQueueSizes(int, int) { return IsOpen(); }

bool SerialPort::Configure(const SerialSettings&) {
  // Writes never wait here.
  write_ms_per_byte_ = 0;
  write_ms_constant_ = 0;
  return IsOpen();
}

bool SerialPort::Purge(bool) {
  if (!IsOpen()) return false;
  // Only bytes that have arrived and not been read are dropped; arrivals still queued stay.
  fuzzline::TheLine().available.clear();
  fuzzline::TheLine().next = 0;
  return true;
}

void SerialPort::ClearError() {}

namespace {

int Take(void* buf, int n) {
  fuzzline::Line& line = fuzzline::TheLine();
  const size_t left = line.available.size() - line.next;
  const size_t got = left < static_cast<size_t>(n) ? left : static_cast<size_t>(n);
  if (got > 0) std::memcpy(buf, line.available.data() + line.next, got);
  line.taken.insert(line.taken.end(), line.available.begin() + static_cast<long>(line.next),
                    line.available.begin() + static_cast<long>(line.next + got));
  line.next += got;
  return static_cast<int>(got);
}

}  // namespace

// Read never waits or moves the clock; it returns only bytes already made available, or 0.
int SerialPort::Read(void* buf, int n) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  ++fuzzline::TheLine().reads;
  return Take(buf, n);
}

int SerialPort::WaitRead(void* buf, int n, int timeout_ms) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  fuzzline::Line& line = fuzzline::TheLine();
  fuzzline::FakeClock& clock = fuzzline::Clock();
  ++line.reads;
  if (n == 0) return 0;
  int64_t left = timeout_ms > 0 ? timeout_ms : 0;
  // If the next arrival's gap is longer than what is left of the timeout, the clock takes the
  // whole timeout and the gap shrinks by it. Example: gap 500 with timeout 300 returns 0 at +300
  // ms, and the next wait gets the bytes after 200 ms more. An arrival with no bytes lets the loop
  // go on to the next one.
  while (line.next == line.available.size()) {
    const bool none = line.head == line.arrivals.size();
    if (none || line.arrivals[line.head].gap_ms > left) {
      if (!none) line.arrivals[line.head].gap_ms -= left;
      clock.ms += left;
      return 0;
    }
    fuzzline::Arrival& a = line.arrivals[line.head];
    clock.ms += a.gap_ms;
    left -= a.gap_ms;
    const bool fails = a.kind == fuzzline::kFails;
    line.available = std::move(a.bytes);
    line.next = 0;
    ++line.head;
    // A failing arrival uses up its place in the queue, so the failure happens once; it brings no
    // bytes.
    if (fails) return -1;
  }
  return Take(buf, n);
}

int SerialPort::Write(const void* buf, int n) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  fuzzline::TheLine().written.insert(fuzzline::TheLine().written.end(), p, p + n);
  return n;
}

}  // namespace platform
