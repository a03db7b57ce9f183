// Reading reply frames from a host, apart from the transport that carries
// them: a frame by its two-byte length, over plain TCP and TLS alike.
#ifndef VEK_HOSTLINK_REPLY_READER_H_
#define VEK_HOSTLINK_REPLY_READER_H_

#include <cstdint>

namespace hostlink {

// Where the bytes of a reply come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // 1 when data can be read, 0 after timeout_ms without, -1 when the wait
  // fails.
  virtual int WaitReadable(int timeout_ms) = 0;
  // One receive call: bytes received, 0 when the peer closed, -1 on error.
  virtual int Receive(void* data, int n) = 0;
};

// Waits for data in periods of one second: -1 when a wait fails, 0 as soon
// as data is there and also when all periods passed without.
int HLP_WaitReadable(ByteSource& source, int periods);

// Frame reader results.
enum FrameResult {
  kFrameOk = 0,
  kFrameRecvError = -1,
  kFrameClosed = -2,
  kFrameShortHeader = -3,
  kFrameBadLength = -5,
  kFrameWaitFailed = -14,
  kFrameTooManyCalls = -21,
  kFrameLate = -22,  // the deadline passed before the frame was whole
};

// No deadline: each piece is waited for on its own.
inline constexpr int64_t kNoDeadline = INT64_MAX;

// The deadline of a reply that may take `wait_seconds` from now.
int64_t ReplyDeadline(int wait_seconds);

// Reads one frame: two length bytes (which may come apart), then the body.
// A total (2 + length) below 4 or above 9999 is refused. The first 4096 bytes go to `buffer`
// (which holds 4096); the rest of a longer frame is read and dropped. At
// most 20 receive calls. Returns kFrameOk with the total in *total.
// `deadline_ms` (on the platform clock's monotonic scale) bounds the whole
// frame: a host that trickles its reply cannot hold the call beyond it.
int HLP_TcpRecvFrame(ByteSource& source, unsigned char* buffer, int* total, int64_t deadline_ms = kNoDeadline);

}  // namespace hostlink

#endif  // VEK_HOSTLINK_REPLY_READER_H_
