/*
 * Implements TcpSocket over POSIX descriptors, with handle_ as the fd and -1 when closed.
 * ConnectWithin and WaitReadable wait with poll against a deadline on CurrentClock's monotonic
 * time, recomputing what is left after each EINTR. Single Send and Receive calls are bounded by
 * the options SetTimeouts sets. SocketLayerStart and SocketLayerStop have nothing to start or
 * stop.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/socket.h"

namespace platform {

bool SocketLayerStart() { return true; }
void SocketLayerStop() {}

bool ResolveIPv4(const std::string& name, std::string* dotted) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* result = nullptr;
  // Only the first IPv4 result is used; *dotted is left untouched on failure.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
  char text[INET_ADDRSTRLEN];
  const struct sockaddr_in* in = reinterpret_cast<const struct sockaddr_in*>(result->ai_addr);
  bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(result);
  if (ok) *dotted = text;
  return ok;
}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Create() {
  // Any previous descriptor is closed first; on failure handle_ holds -1, so IsOpen turns false.
  Close();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  handle_ = fd;
  return fd >= 0;
}

bool TcpSocket::IsOpen() const { return handle_ >= 0; }

void TcpSocket::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

bool TcpSocket::SetTimeouts(int send_ms, int receive_ms) {
  // Milliseconds are split into seconds and microseconds: 2500 gives {2, 500000}.
  struct timeval snd = {send_ms / 1000, (send_ms % 1000) * 1000};
  struct timeval rcv = {receive_ms / 1000, (receive_ms % 1000) * 1000};
  int fd = static_cast<int>(handle_);
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv) == 0;
}

bool TcpSocket::SetBlocking(bool blocking) {
  int fd = static_cast<int>(handle_);
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

TcpSocket::ConnectResult TcpSocket::ConnectWithin(const std::string& dotted, int port, int timeout_ms) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, dotted.c_str(), &addr.sin_addr) != 1) return kBadAddress;
  int fd = static_cast<int>(handle_);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0) return kConnected;
  // An interrupted connect goes on in the background, so EINTR is waited on like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return kNotConnected;
  int64_t deadline = CurrentClock()->MonotonicMs() + timeout_ms;
  for (;;) {
    int64_t left = deadline - CurrentClock()->MonotonicMs();
    // A timeout_ms of zero or less gives kNotConnected without polling.
    if (left <= 0) return kNotConnected;
    struct pollfd p = {fd, POLLOUT, 0};
    // Writability means the attempt has ended either way; SO_ERROR then tells a connection from a
    // refusal.
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return kNotConnected;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return kNotConnected;
    return kConnected;
  }
}

int TcpSocket::WaitReadable(int timeout_ms) {
  int64_t deadline = CurrentClock()->MonotonicMs() + timeout_ms;
  for (;;) {
    int64_t left = deadline - CurrentClock()->MonotonicMs();
    struct pollfd p = {static_cast<int>(handle_), POLLIN, 0};
    // A timeout_ms of zero or less polls once without waiting; a hang-up or error also counts as
    // readable.
    int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    return r > 0 ? 1 : 0;
  }
}

int TcpSocket::Send(const void* data, int n) {
  ssize_t w;
  do {
    // MSG_NOSIGNAL makes a write to a gone peer fail with an error instead of raising SIGPIPE; a
    // partial count may come back.
    w = send(static_cast<int>(handle_), data, static_cast<size_t>(n), MSG_NOSIGNAL);
  } while (w < 0 && errno == EINTR);
  return w < 0 ? -1 : static_cast<int>(w);
}

int TcpSocket::Receive(void* data, int n) {
  ssize_t r;
  do {
    r = recv(static_cast<int>(handle_), data, static_cast<size_t>(n), 0);
  } while (r < 0 && errno == EINTR);
  // A time-out from SO_RCVTIMEO shows as -1, a closed peer as 0.
  return r < 0 ? -1 : static_cast<int>(r);
}

}  // namespace platform
