/*
 * Wraps Winsock for the TCP client side: a name lookup that yields a dotted IPv4 string, and a
 * TcpSocket whose handle_ is a SOCKET stored as intptr_t, -1 while no socket is open. A caller
 * resolves with ResolveIPv4, then calls Create, optionally SetBlocking(false) and ConnectWithin,
 * then Send, WaitReadable and Receive; Close or the destructor releases the handle. ResolveIPv4
 * brackets its lookup with its own SocketLayerStart and SocketLayerStop pair.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "platform/socket.h"

namespace platform {

namespace {
// Turns the stored handle back into the SOCKET that every Winsock call needs.
SOCKET Sock(intptr_t h) { return static_cast<SOCKET>(h); }
}  // namespace

bool SocketLayerStart() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

void SocketLayerStop() { WSACleanup(); }

bool ResolveIPv4(const std::string& name, std::string* dotted) {
  if (!SocketLayerStart()) return false;
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* result = nullptr;
  // ok needs both a zero return and a non-empty list; only the first address of the list is used.
  bool ok = getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0 && result != nullptr;
  if (ok) {
    const struct sockaddr_in* in = reinterpret_cast<const struct sockaddr_in*>(result->ai_addr);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&in->sin_addr);
    *dotted =
        std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
  }
  if (result != nullptr) freeaddrinfo(result);
  SocketLayerStop();
  return ok;
}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Create() {
  // Closing first keeps a second Create from leaking the earlier handle.
  Close();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  handle_ = static_cast<intptr_t>(s);
  return true;
}

bool TcpSocket::IsOpen() const { return handle_ != -1; }

void TcpSocket::Close() {
  if (handle_ != -1) closesocket(Sock(handle_));
  handle_ = -1;
}

bool TcpSocket::SetTimeouts(int send_ms, int receive_ms) {
  DWORD snd = static_cast<DWORD>(send_ms);
  DWORD rcv = static_cast<DWORD>(receive_ms);
  return setsockopt(Sock(handle_), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&snd), sizeof snd) == 0 &&
         setsockopt(Sock(handle_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&rcv), sizeof rcv) == 0;
}

bool TcpSocket::SetBlocking(bool blocking) {
  u_long mode = blocking ? 0 : 1;
  return ioctlsocket(Sock(handle_), FIONBIO, &mode) == 0;
}

TcpSocket::ConnectResult TcpSocket::ConnectWithin(const std::string& dotted, int port, int timeout_ms) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  if (inet_pton(AF_INET, dotted.c_str(), &addr.sin_addr) != 1) return kBadAddress;
  SOCKET s = Sock(handle_);
  if (connect(s, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0) return kConnected;
  // On a non-blocking socket WSAEWOULDBLOCK means the connect is still in progress; any other
  // error ends here.
  if (WSAGetLastError() != WSAEWOULDBLOCK) return kNotConnected;
  // Success shows as writable, failure as an exception.
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 us.
  struct timeval tv = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  int r = select(0, nullptr, &writable, &failed, &tv);
  // r of 0 is the time-out, below 0 a select error.
  if (r <= 0 || FD_ISSET(s, &failed) || !FD_ISSET(s, &writable)) return kNotConnected;
  int err = 0;
  int len = sizeof err;
  // SO_ERROR confirms that the finished connect really succeeded.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0 || err != 0) {
    return kNotConnected;
  }
  return kConnected;
}

int TcpSocket::WaitReadable(int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Sock(handle_), &readable);
  struct timeval tv = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  int r = select(0, &readable, nullptr, nullptr, &tv);
  if (r < 0) return -1;
  // -1 on a select error, 0 when nothing arrived in time, 1 when a receive will not block.
  return r > 0 ? 1 : 0;
}

int TcpSocket::Send(const void* data, int n) {
  int w = send(Sock(handle_), static_cast<const char*>(data), n, 0);
  return w == SOCKET_ERROR ? -1 : w;
}

int TcpSocket::Receive(void* data, int n) {
  int r = recv(Sock(handle_), static_cast<char*>(data), n, 0);
  // A return of 0 is a peer that closed, as recv reports it.
  return r == SOCKET_ERROR ? -1 : r;
}

}  // namespace platform
