#include "carvex/pad_frame.h"

#include <climits>
#include <cstring>

#include "platform/clock.h"

namespace carvex {

namespace {

int64_t NowMs() { return platform::CurrentClock()->MonotonicMs(); }

int ClampMs(int64_t ms) {
  if (ms < 0) return 0;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Reads `count` bytes, each within `byte_ms` of the one before (or of the
// start, for the first). Bytes that are already there are taken at once.
bool ReadPaced(PadByteSource& source, uint8_t* buf, int count, int byte_ms) {
  int have = 0;
  int64_t deadline = NowMs() + byte_ms;
  while (have < count) {
    int got = source.Read(buf + have, count - have, ClampMs(deadline - NowMs()));
    if (got < 0 || got > count - have) return false;
    if (got > 0) {
      have += got;
      deadline = NowMs() + byte_ms;
    } else if (NowMs() >= deadline) {
      return false;
    }
  }
  return true;
}

// Waits for STX under the rules of ReadPadFrame. True when it came.
bool WaitForStx(PadByteSource& source, int seconds, int64_t stop_at_ms) {
  if (seconds < 0) seconds = 0;
  // The pad gets 2 * seconds + 1 half-second attempts of silence; a byte
  // other than STX starts the count again.
  const int64_t silence_ms = (2 * static_cast<int64_t>(seconds) + 1) * kPadByteMs;
  // Bytes that keep coming without STX must not hold the caller forever.
  const int64_t start = NowMs();
  int64_t end = start + 2000 * static_cast<int64_t>(seconds);
  if (end < start + silence_ms) end = start + silence_ms;
  if (stop_at_ms >= 0 && stop_at_ms < end) end = stop_at_ms;
  int64_t quiet_since = start;
  for (;;) {
    int64_t deadline = quiet_since + silence_ms < end ? quiet_since + silence_ms : end;
    uint8_t byte = 0;
    int got = source.Read(&byte, 1, ClampMs(deadline - NowMs()));
    if (got < 0) return false;
    int64_t now = NowMs();
    if (got > 0) {
      if (byte == kPadStx) return true;
      quiet_since = now;
    }
    if (now >= end || (got == 0 && now >= deadline)) return false;
  }
}

}  // namespace

uint8_t PadLrc(const uint8_t* bytes, int n) {
  uint8_t lrc = 0;
  for (int i = 0; i < n; ++i) lrc ^= bytes[i];
  return lrc;
}

int BuildPadFrame(const uint8_t* payload, int n, uint8_t* out) {
  if (n < 0 || n > kPadMaxPayload || (n > 0 && payload == nullptr)) return -1;
  out[0] = kPadStx;
  out[1] = static_cast<uint8_t>(n >> 8);
  out[2] = static_cast<uint8_t>(n & 0xFF);
  if (n > 0) std::memcpy(out + 3, payload, static_cast<size_t>(n));
  out[3 + n] = kPadEtx;
  out[4 + n] = PadLrc(out + 1, n + 3);
  return n + kPadFrameOverhead;
}

bool ReadPadBytes(PadByteSource& source, uint8_t* buf, int count, int budget_ms) {
  int have = 0;
  int64_t deadline = NowMs() + (budget_ms > 0 ? budget_ms : 0);
  while (have < count) {
    int got = source.Read(buf + have, count - have, ClampMs(deadline - NowMs()));
    if (got < 0 || got > count - have) return false;
    have += got;
    if (have < count && NowMs() >= deadline) return false;
  }
  return true;
}

int ReadPadFrame(PadByteSource& source, uint8_t* out, uint16_t* out_len, int seconds, int64_t stop_at_ms) {
  uint8_t frame[kPadMaxPayload + kPadFrameOverhead];
  if (!WaitForStx(source, seconds, stop_at_ms)) return kPadNoFrame;
  frame[0] = kPadStx;
  if (!ReadPadBytes(source, frame + 1, 2, kPadByteMs)) return kPadNoLength;
  int n = (frame[1] << 8) | frame[2];
  if (n > kPadMaxPayload) return kPadTooLong;
  // Payload, ETX and LRC.
  if (!ReadPaced(source, frame + 3, n + 2, kPadByteMs)) return kPadCutShort;
  if (frame[3 + n] != kPadEtx) return kPadNoEtx;
  if (PadLrc(frame + 1, n + 3) != frame[4 + n]) return kPadBadLrc;
  if (n > 0) std::memcpy(out, frame + 3, static_cast<size_t>(n));
  *out_len = static_cast<uint16_t>(n);
  return kPadReadOk;
}

}  // namespace carvex
