// PIN pad frames, apart from the port that carries them:
//
//   STX | length high | length low | payload (n bytes) | ETX | LRC
//
// LRC is the exclusive OR of the two length bytes, the payload and the ETX.
// The reader takes its bytes from a PadByteSource, so that it can be driven
// by a real port, a test script or a fuzzer alike.
#ifndef VEK_CARVEX_PAD_FRAME_H_
#define VEK_CARVEX_PAD_FRAME_H_

#include <cstdint>

namespace carvex {

inline constexpr uint8_t kPadStx = 0x02;
inline constexpr uint8_t kPadEtx = 0x03;
inline constexpr int kPadMaxPayload = 4096;
// STX, two length bytes, ETX and LRC.
inline constexpr int kPadFrameOverhead = 5;
// Each byte of a frame, once STX is in, must come within this time.
inline constexpr int kPadByteMs = 500;

// Exclusive OR of `n` bytes.
uint8_t PadLrc(const uint8_t* bytes, int n);

// Writes the frame of `payload` (n bytes, 0..kPadMaxPayload) to `out`,
// which holds n + kPadFrameOverhead bytes. Returns the frame's length, or
// -1 when n is out of range (nothing written).
int BuildPadFrame(const uint8_t* payload, int n, uint8_t* out);

// Where the reader's bytes come from.
class PadByteSource {
 public:
  virtual ~PadByteSource() = default;
  // Reads what has arrived, at most `n` bytes, waiting at most `timeout_ms`
  // (0: not at all) for the first one. Returns the count, 0 when nothing
  // came in time, -1 when the line fails.
  virtual int Read(uint8_t* buf, int n, int timeout_ms) = 0;
};

// Results of ReadPadFrame.
enum PadReadResult {
  kPadReadOk = 0,
  kPadNoFrame = -1,   // no STX in time
  kPadNoLength = -2,  // the two length bytes did not come within 500 ms
  kPadCutShort = -3,  // a byte of the payload, ETX or LRC did not come in time
  kPadNoEtx = -4,     // the byte after the payload is not ETX
  kPadBadLrc = -5,    // the check byte does not match
  kPadTooLong = -6,   // the length is above kPadMaxPayload
};

// Reads `count` bytes into `buf` within `budget_ms` in all. False when the
// time is up first or the line fails. At least one read is made, even with
// no time left.
bool ReadPadBytes(PadByteSource& source, uint8_t* buf, int count, int budget_ms);

// Reads one frame and copies its payload to `out`, which holds
// kPadMaxPayload bytes, and its length to *out_len.
//
// Waiting for STX: bytes other than STX are dropped. A pad that stays
// silent gives up after (2 * seconds + 1) half-second attempts, counted
// from the last dropped byte; a stream that never brings STX gives up
// after 2 * seconds seconds in all. A monotonic `stop_at_ms`
// (platform::Clock) ends the wait for STX earlier; -1 for none.
// After STX the length bytes must come within 500 ms together, then every
// further byte within 500 ms of the one before; a length above
// kPadMaxPayload is refused before any payload byte is read.
//
// Times are measured on platform::CurrentClock().
int ReadPadFrame(PadByteSource& source, uint8_t* out, uint16_t* out_len, int seconds, int64_t stop_at_ms = -1);

}  // namespace carvex

#endif  // VEK_CARVEX_PAD_FRAME_H_
