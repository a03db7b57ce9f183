// IPv4 TCP sockets for the host link. Every wait has a bound.
#ifndef VEK_PLATFORM_SOCKET_H_
#define VEK_PLATFORM_SOCKET_H_

#include <cstdint>
#include <string>

namespace platform {

// Starts and stops the platform's socket layer (counted; a no-op where the
// platform has none). Every successful start is matched by a stop.
bool SocketLayerStart();
void SocketLayerStop();

// The first IPv4 address of `name` as dotted text. False when it does not
// resolve.
bool ResolveIPv4(const std::string& name, std::string* dotted);

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // A fresh IPv4 stream socket. False when none can be made.
  bool Create();
  bool IsOpen() const;
  void Close();

  // Send and receive time-out options of single calls, in milliseconds.
  bool SetTimeouts(int send_ms, int receive_ms);
  bool SetBlocking(bool blocking);

  enum ConnectResult { kConnected = 0, kBadAddress = -1, kNotConnected = -2 };
  // Connects to a dotted IPv4 address. The socket must be non-blocking;
  // waits at most `timeout_ms` for the connection to stand. A refused or
  // failed connection is reported as soon as it is known.
  ConnectResult ConnectWithin(const std::string& dotted, int port, int timeout_ms);

  // 1 when data (or the peer's close) can be read, 0 after `timeout_ms`
  // without, -1 when the wait fails.
  int WaitReadable(int timeout_ms);

  // One send or receive call. Send: bytes sent or -1. Receive: bytes
  // received, 0 when the peer closed, -1 on error or time-out.
  int Send(const void* data, int n);
  int Receive(void* data, int n);

  // The platform's socket (fd or SOCKET), e.g. for a TLS library.
  intptr_t native() const { return handle_; }

 private:
  intptr_t handle_ = -1;
};

}  // namespace platform

#endif  // VEK_PLATFORM_SOCKET_H_
