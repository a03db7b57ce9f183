#include "hostlink/reply_reader.h"

#include "hostlink/hostlink.h"
#include "platform/clock.h"

namespace hostlink {

namespace {
constexpr int kMinTotal = 4;
constexpr int kMaxTotal = 9999;
constexpr int kMaxReceiveCalls = 20;
constexpr int kPieceWaitPeriods = 5;
}  // namespace

int HLP_WaitReadable(ByteSource& source, int periods) {
  for (int i = 0; i < periods; ++i) {
    int r = source.WaitReadable(1000);
    if (r < 0) return -1;
    if (r > 0) return 0;
  }
  return 0;
}

namespace {

// Waits for the next piece of a frame: up to 5 periods of one second, none
// of them beyond `deadline_ms`. 0 when the piece may be read (data is there,
// or the periods passed), -1 when a wait fails, kFrameLate after the
// deadline.
int WaitForPiece(ByteSource& source, int64_t deadline_ms) {
  if (deadline_ms == kNoDeadline) return HLP_WaitReadable(source, kPieceWaitPeriods) < 0 ? -1 : 0;
  for (int i = 0; i < kPieceWaitPeriods; ++i) {
    int64_t left = deadline_ms - platform::CurrentClock()->MonotonicMs();
    if (left <= 0) return kFrameLate;
    int r = source.WaitReadable(left < 1000 ? static_cast<int>(left) : 1000);
    if (r < 0) return -1;
    if (r > 0) return 0;
  }
  return 0;
}

}  // namespace

int64_t ReplyDeadline(int wait_seconds) {
  return platform::CurrentClock()->MonotonicMs() + static_cast<int64_t>(wait_seconds > 0 ? wait_seconds : 0) * 1000;
}

int HLP_TcpRecvFrame(ByteSource& source, unsigned char* buffer, int* total, int64_t deadline_ms) {
  unsigned char header[2];
  int r = source.Receive(header, 2);
  if (r < 0) return kFrameRecvError;
  if (r == 0) return kFrameClosed;
  int calls = 1;
  // A stream may deliver the two length bytes apart: the second is waited
  // for like any later piece of the frame.
  if (r < 2) {
    int w = WaitForPiece(source, deadline_ms);
    if (w == kFrameLate) return kFrameLate;
    if (w < 0) return kFrameWaitFailed;
    r = source.Receive(header + 1, 1);
    ++calls;
    if (r < 0) return kFrameRecvError;
    if (r == 0) return kFrameClosed;
  }
  int want = 2 + header[0] * 256 + header[1];
  if (want < kMinTotal || want > kMaxTotal) return kFrameBadLength;
  buffer[0] = header[0];
  buffer[1] = header[1];

  // Bytes beyond the caller's buffer are read into a scratch area and
  // dropped, so the connection is left clean and nothing is overrun.
  unsigned char scratch[kBufferSize];
  int got = 2;
  while (got < want) {
    if (calls >= kMaxReceiveCalls) return kFrameTooManyCalls;
    int w = WaitForPiece(source, deadline_ms);
    if (w == kFrameLate) return kFrameLate;
    if (w < 0) return kFrameWaitFailed;
    unsigned char* into;
    int room;
    if (got < kBufferSize) {
      into = buffer + got;
      room = kBufferSize - got;
    } else {
      into = scratch;
      room = kBufferSize;
    }
    int missing = want - got;
    r = source.Receive(into, missing < room ? missing : room);
    ++calls;
    if (r < 0) return kFrameRecvError;
    if (r == 0) return kFrameClosed;
    got += r;
  }
  *total = want;
  return kFrameOk;
}

}  // namespace hostlink
