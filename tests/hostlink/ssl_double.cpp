// A stand-in for the outside SSL library of modes 1 and 2: its four
// exports speak plain TCP to the host simulator. A control file beside the
// library (vek-ssl-double.ctl) makes a step fail, return a chosen code or
// throw; every call is written to vek-ssl-double.log beside it.
//
//   connect-result <n>     vek_ssl_connect returns n without connecting
//   throw <connect|send|recv>
//   fail <send|recv-length|recv-body>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/dynlib.h"
#include "platform/export.h"
#include "platform/files.h"
#include "platform/socket.h"

namespace {

std::string Beside(const char* name) {
  return platform::JoinPath(platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&Beside))),
                            name);
}

void Log(const std::string& line) {
  std::ofstream out(Beside("vek-ssl-double.log"), std::ios::app | std::ios::binary);
  out << line << "\n";
}

// The value of a control line "<word> <value>", "" when absent.
std::string Control(const std::string& word) {
  std::ifstream in(Beside("vek-ssl-double.ctl"), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(word + " ", 0) == 0) return line.substr(word.size() + 1);
  }
  return "";
}

bool Says(const std::string& word, const std::string& value) {
  std::ifstream in(Beside("vek-ssl-double.ctl"), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == word + " " + value) return true;
  }
  return false;
}

platform::TcpSocket* g_socket = nullptr;
bool g_layer = false;

void Drop() {
  delete g_socket;
  g_socket = nullptr;
  if (g_layer) platform::SocketLayerStop();
  g_layer = false;
}

// The caller may unload the library without disconnecting.
struct DropAtUnload {
  ~DropAtUnload() { Drop(); }
} g_drop_at_unload;

int Connect(const std::string& conn) {
  Drop();
  std::string result = Control("connect-result");
  if (!result.empty()) return std::atoi(result.c_str());
  if (Says("throw", "connect")) throw std::runtime_error("connect");
  size_t colon = conn.find(':');
  if (colon == std::string::npos) return -1006;
  g_layer = platform::SocketLayerStart();
  g_socket = new platform::TcpSocket;
  if (!g_socket->Create() || !g_socket->SetBlocking(false) ||
      g_socket->ConnectWithin(conn.substr(0, colon), std::atoi(conn.c_str() + colon + 1), 5000) !=
          platform::TcpSocket::kConnected ||
      !g_socket->SetBlocking(true)) {
    Drop();
    return -5;
  }
  return 0;
}

}  // namespace

extern "C" {

// Mode 1 passes four texts, mode 2 six; the third text of mode 1 is the
// connection "address:port", which no merchant number looks like. The last
// two are only read when the call has them.
VEK_EXPORT_DIRECT int vek_ssl_connect(const char* a, const char* b, const char* c, const char* d, const char* e,
                                      const char* f) {
  if (c != nullptr && std::strchr(c, ':') != nullptr) {
    Log(std::string("connect ") + a + "|" + b + "|" + c + "|" + d);
    return Connect(c);
  }
  Log(std::string("connect ") + a + "|" + b + "|" + c + "|" + d + "|" + e + "|" + f);
  return Connect(e);
}

VEK_EXPORT_DIRECT int vek_ssl_send(const unsigned char* frame, int length) {
  Log("send " + std::to_string(length));
  if (Says("throw", "send")) throw std::runtime_error("send");
  if (Says("fail", "send") || g_socket == nullptr) return -1;
  int sent = 0;
  while (sent < length) {
    int n = g_socket->Send(frame + sent, length - sent);
    if (n <= 0) return -1;
    sent += n;
  }
  return 0;
}

#ifndef VEK_SSL_DOUBLE_NO_RECV
VEK_EXPORT_DIRECT int vek_ssl_recv(unsigned char* buffer, int count) {
  Log("recv " + std::to_string(count));
  if (Says("throw", "recv")) throw std::runtime_error("recv");
  if (Says("fail", count == 2 ? "recv-length" : "recv-body") || g_socket == nullptr) return -1;
  int got = 0;
  while (got < count) {
    if (g_socket->WaitReadable(5000) <= 0) return -2;
    int n = g_socket->Receive(buffer + got, count - got);
    if (n <= 0) return -3;
    got += n;
  }
  return 0;
}
#endif

VEK_EXPORT_DIRECT int vek_ssl_disconnect(void) {
  Log("disconnect");
  Drop();
  return 0;
}

}  // extern "C"
