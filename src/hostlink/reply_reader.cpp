#include "hostlink/reply_reader.h"

#include <cstring>

#include "hostlink/hostlink.h"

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

int HLP_TcpRecvFrame(ByteSource& source, unsigned char* buffer, int* total) {
  unsigned char header[2];
  int r = source.Receive(header, 2);
  if (r < 0) return kFrameRecvError;
  if (r == 0) return kFrameClosed;
  int calls = 1;
  // A stream may deliver the two length bytes apart: the second is waited
  // for like any later piece of the frame.
  if (r < 2) {
    if (HLP_WaitReadable(source, kPieceWaitPeriods) < 0) return kFrameWaitFailed;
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
    if (HLP_WaitReadable(source, kPieceWaitPeriods) < 0) return kFrameWaitFailed;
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

int GatherReply(ChunkSource& source, unsigned char* out) {
  unsigned char chunk[kBufferSize + 1];
  int gathered = 0;
  for (;;) {
    int n = source.Read(chunk, kBufferSize);
    if (n <= 0) {
      if (gathered == 0) HL_LOG(common::kAlways, "uiRecBytes[%d]", 0);
      break;
    }
    if (n > kBufferSize) n = kBufferSize;
    chunk[n] = '\0';
    HL_LOG(common::kData, "uiRecBytes[%d],baRecBufferlen[%d]", n,
           static_cast<int>(std::strlen(reinterpret_cast<char*>(chunk))));
    HL_DUMP(common::kData, chunk, n, "接收平台报文");
    int before = gathered;
    if (gathered < kBufferSize) {
      int room = kBufferSize - gathered;
      std::memcpy(out + gathered, chunk, n < room ? n : room);
    }
    gathered += n;
    HL_LOG(common::kData, "iRecBakLen[%d],uiRecBytes[%d]", before, n);
    HL_DUMP(common::kData, out, gathered < kBufferSize ? gathered : kBufferSize, "打印pbRecFinish");
    HL_LOG(common::kData, "baRecBuffer[%d]", kBufferSize);
    // A short chunk ends the reply; a reply that no longer fits is not
    // read any further.
    if (n < kBufferSize || gathered > kBufferSize) break;
  }
  return gathered;
}

}  // namespace hostlink
