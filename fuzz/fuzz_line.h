// A scripted far end for the fuzz targets that drive the kit's serial
// ports. fuzz_line.cpp replaces platform::SerialPort at link time (a target
// that links it never pulls the real serial unit out of vek_platform), and
// installs a fake clock, so a conversation of minutes takes microseconds.
//
// The far end is a queue of arrivals taken from the fuzz input. Each one
// starts with a control byte c: c & 3 is the kind, (c >> 2) * 100 the gap
// in milliseconds after the read that waits for it begins.
//   0  a frame with the call's header: a length (two bytes, high first),
//      then that many bytes: the path byte and the body; the frame carries
//      the path, the header's PACK_TYPE and PACK_ID, and the body
//   1  a frame of a raw payload: a length and the payload
//   2  raw bytes on the wire: a length and the bytes
//   3  the line fails once
// A frame is STX, the payload's length, the payload, ETX and the check byte,
// whatever the length (above 4096 too).
#ifndef VEK_FUZZ_FUZZ_LINE_H_
#define VEK_FUZZ_FUZZ_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace fuzzline {

enum ArrivalKind { kFramed = 0, kRawPayload = 1, kRawBytes = 2, kFails = 3 };

struct Arrival {
  int kind = kRawBytes;
  int64_t gap_ms = 0;
  std::vector<uint8_t> bytes;    // as they come on the wire
  std::vector<uint8_t> payload;  // the frame's payload (kinds 0 and 1)
};

class FakeClock : public platform::Clock {
 public:
  platform::LocalTime Now() override { return platform::LocalTime{2026, 3, 4, 10, 20, 30, 0}; }
  int64_t MonotonicMs() override { return ms; }
  void SleepMs(int n) override { ms += n > 0 ? n : 0; }
  int64_t ms = 0;
};

// The clock every target of this file runs on (installed at first use).
FakeClock& Clock();

// Every port the kit opens talks to this one line.
struct Line {
  std::vector<Arrival> arrivals;
  size_t head = 0;                 // the next arrival
  std::vector<uint8_t> available;  // arrived; read up to `next`
  size_t next = 0;
  std::vector<uint8_t> written;  // everything the kit wrote
  std::vector<uint8_t> taken;    // everything the kit read
  std::string opened;            // the last name opened
  int reads = 0;
};
Line& TheLine();

// Empties the line and queues the arrivals of `data`; `header` is the path
// byte's company in kind 0 (PACK_TYPE and PACK_ID, seven bytes).
void Script(const uint8_t* data, size_t size, const uint8_t (&header)[7]);

// Takes the next arrival off the queue; false when there is none.
bool NextArrival(Arrival* out);

// Frees what the line holds. A run that ends with all it allocated freed
// spares libFuzzer a leak check after every input that finds something new.
void Release();

// The frames of `wire` one after another; false when the bytes are not
// whole, well-formed frames.
bool SplitFrames(const std::vector<uint8_t>& wire, std::vector<std::vector<uint8_t>>* payloads);

}  // namespace fuzzline

#endif  // VEK_FUZZ_FUZZ_LINE_H_
