// Mode 0: the dedicated line. One fresh TCP connection per exchange: send
// the request frame, read the reply frame by its length, close.
#include <cstring>

#include "hostlink/hostlink.h"
#include "hostlink/reply_reader.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace hostlink {

namespace {

constexpr int kConnectMs = 15000;
constexpr int kSendTimeoutMs = 3;
constexpr int kReceiveTimeoutMs = 1;
constexpr int kSendRetries = 2000;

class SocketSource : public ByteSource {
 public:
  explicit SocketSource(platform::TcpSocket& socket) : socket_(socket) {}
  int WaitReadable(int timeout_ms) override { return socket_.WaitReadable(timeout_ms); }
  int Receive(void* data, int n) override { return socket_.Receive(data, n); }

 private:
  platform::TcpSocket& socket_;
};

// The socket layer is stopped on every way out.
struct SocketLayer {
  bool started = platform::SocketLayerStart();
  ~SocketLayer() {
    if (started) platform::SocketLayerStop();
  }
};

}  // namespace

int HLP_TcpReadWrite(const std::string& address, long port, unsigned char* buf, int len, int waitSeconds) {
  SocketLayer layer;
  platform::TcpSocket socket;
  if (!layer.started || !socket.Create()) return -1;
  socket.SetTimeouts(kSendTimeoutMs, kReceiveTimeoutMs);
  socket.SetBlocking(false);
  if (socket.ConnectWithin(address, static_cast<int>(port), kConnectMs) != platform::TcpSocket::kConnected) {
    return -4;
  }
  if (!socket.SetBlocking(true)) return -6;

  HL_DUMP(common::kData, buf, len, "发送TCP数据");
  int sent = socket.Send(buf, len);
  if (sent < 0) return -7;
  // A send cut short by the send time-out goes on with the rest (a few
  // seconds at most); once part of the request has left, a failure ends
  // with 0 like a missing reply.
  for (int tries = 0; sent < len && tries < kSendRetries; ++tries) {
    int more = socket.Send(buf + sent, len - sent);
    if (more > 0) sent += more;
  }
  if (sent < len) return 0;

  // TIMEOUT bounds the whole reply, from the send to its last byte.
  const int64_t deadline = ReplyDeadline(waitSeconds);
  SocketSource source(socket);
  if (HLP_WaitReadable(source, waitSeconds) < 0) return 0;
  unsigned char reply[kBufferSize];
  int total = 0;
  int r = HLP_TcpRecvFrame(source, reply, &total, deadline);
  if (r == kFrameLate) {
    HL_LOG(common::kError, "[HLP_TcpReadWrite]应答超时,[%d]秒内未收全", waitSeconds);
    return 0;
  }
  if (r != kFrameOk) {
    HL_LOG(common::kDebug, "[HLP_TcpReadWrite]接收报文失败[%d]", r);
    return 0;
  }
  HL_DUMP(common::kData, reply, total < kBufferSize ? total : kBufferSize, "接收TCP数据");
  socket.Close();
  if (total > kBufferSize) {
    // The request may have reached the host: no other attempt may follow,
    // so this counts as no reply.
    HL_LOG(common::kError, "[HLP_TcpReadWrite]应答报文过长[%d]", total);
    return 0;
  }
  std::memcpy(buf, reply, static_cast<size_t>(total));
  return total;
}

}  // namespace hostlink
