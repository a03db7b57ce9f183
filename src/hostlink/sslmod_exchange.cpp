// Modes 1 and 2: the exchange goes through the outside SSL library, loaded
// from SSL_DLL_PATH for every exchange and released at its end.
#include <cstdio>
#include <cstring>
#include <string>

#include "hostlink/hostlink.h"
#include "hostlink/outside_ssl.h"
#include "hostlink/reply_reader.h"
#include "platform/clock.h"
#include "platform/dynlib.h"

namespace hostlink {

namespace {

constexpr int kPauseAfterConnectMs = 500;

// The library and its four exports, valid during one exchange.
struct OutsideLibrary {
  void* handle = nullptr;
  void* connect = nullptr;
  VekSslSend send = nullptr;
  VekSslRecv recv = nullptr;
  VekSslDisconnect disconnect = nullptr;

  ~OutsideLibrary() { Release(); }
  void Release() {
    platform::CloseLibrary(handle);
    handle = nullptr;
  }
};

// Loads the library and resolves its exports in the order library,
// connect, disconnect, send, receive. 0, or -1 to -5 for the step that
// failed.
int Load(const std::string& path, OutsideLibrary* lib) {
  lib->handle = platform::OpenLibrary(path);
  if (lib->handle == nullptr) return -1;
  lib->connect = platform::FindSymbol(lib->handle, "vek_ssl_connect");
  if (lib->connect == nullptr) return -2;
  lib->disconnect = reinterpret_cast<VekSslDisconnect>(platform::FindSymbol(lib->handle, "vek_ssl_disconnect"));
  if (lib->disconnect == nullptr) return -3;
  lib->send = reinterpret_cast<VekSslSend>(platform::FindSymbol(lib->handle, "vek_ssl_send"));
  if (lib->send == nullptr) return -4;
  lib->recv = reinterpret_cast<VekSslRecv>(platform::FindSymbol(lib->handle, "vek_ssl_recv"));
  if (lib->recv == nullptr) return -5;
  return 0;
}

const char* const kMerLoadLines[] = {
    "[HLP_ReadWriteToSrvSslMer]文件绑定加载dll失败=[%d]",
    "[HLP_ReadWriteToSrvSslMer]文件绑定加载sslConnectMer失败=[%d]",
    "[HLP_ReadWriteToSrvSslMer]文件绑定加载sslDisconnect失败=[%d]",
    "[HLP_ReadWriteToSrvSslMer]文件绑定加载sslSend失败=[%d]",
    "[HLP_ReadWriteToSrvSslMer]文件绑定加载sslRecv失败=[%d]",
};

int loadSslLibMer(const std::string& path, OutsideLibrary* lib) {
  int r = Load(path, lib);
  if (r != 0) {
    HL_LOG(common::kError, kMerLoadLines[-r - 1], platform::LastLibraryError());
    HL_LOG(common::kError, "[HLP_ReadWriteToSrvSslMer]文件绑定加载ssl库失败[%d]", r);
    lib->Release();
    return r;
  }
  HL_LOG(common::kError, "[loadSslLibMer]文件绑定加载成功");
  return 0;
}

// Connect result of an exception escaping the outside library.
constexpr int kThrew = -2000000000;

// A reply whose receive returned after the deadline counts as none. The
// library's own calls block and cannot be cut short from here; a late
// reply is still dropped, as in the other modes.
bool Late(int64_t deadline_ms, const char* what) {
  if (platform::CurrentClock()->MonotonicMs() <= deadline_ms) return false;
  HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]%s超时,应答作废", what);
  return true;
}

// Send, receive the reply by its length, disconnect: the steps both modes
// share once the connection stands. TIMEOUT (`wait_seconds`) bounds the
// reply from the send on.
int Exchange(OutsideLibrary& lib, unsigned char* buf, int len, int wait_seconds) {
  platform::CurrentClock()->SleepMs(kPauseAfterConnectMs);
  HL_LOG(common::kDebug, "[HLP_ReadWriteToSrvSsl]sslConnect end; sslSend begin");
  int r;
  try {
    r = lib.send(buf, len);
  } catch (...) {
    r = kThrew;
  }
  if (r != 0) {
    // The library may have put part or all of the request on the wire
    // before it failed: no other address may get it, so this ends like a
    // missing reply.
    HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]发送失败sslSend=[%d]", r);
    HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]请求可能已送达,不再尝试备用地址,按无应答处理");
    lib.Release();
    return 0;
  }
  const int64_t deadline = ReplyDeadline(wait_seconds);

  HL_LOG(common::kDebug, "[HLP_ReadWriteToSrvSsl]sslSend end; 接收报文长度sslRecv begin");
  unsigned char reply[kBufferSize];
  try {
    r = lib.recv(reply, 2);
  } catch (...) {
    r = kThrew;
  }
  if (r != 0) {
    lib.Release();
    HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]接收长度失败sslRecv=[%d]", r);
    return 0;
  }
  if (Late(deadline, "接收长度")) {
    lib.Release();
    return 0;
  }
  int body = reply[0] * 256 + reply[1];
  HL_LOG(common::kDebug, "[HLP_ReadWriteToSrvSsl]接收报文长度 end; 接收报文体sslRecv begin");
  if (body > kBufferSize - 2) {
    // The reply cannot fit the caller's buffer; the request has left, so
    // this ends like a missing reply.
    lib.Release();
    HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]接收数据失败sslRecv=[%d]", body);
    return 0;
  }
  try {
    r = lib.recv(reply + 2, body);
  } catch (...) {
    r = kThrew;
  }
  if (r != 0) {
    lib.Release();
    HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]接收数据失败sslRecv=[%d]", r);
    return 0;
  }
  if (Late(deadline, "接收报文体")) {
    lib.Release();
    return 0;
  }
  HL_LOG(common::kDebug, "[HLP_ReadWriteToSrvSsl]接收报文体 end; sslDisconnect begin");
  try {
    lib.disconnect();
  } catch (...) {
  }
  HL_LOG(common::kDebug, "[HLP_ReadWriteToSrvSsl]sslDisconnect end");
  std::memcpy(buf, reply, static_cast<size_t>(body + 2));
  lib.Release();
  return body + 2;
}

// A connect result that is not 0: invalid arguments or an exception give
// -1000, anything else -2.
int ConnectFailed(OutsideLibrary& lib, int r) {
  HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]连接失败sslConnect=[%d]", r);
  lib.Release();
  if (r == kOutsideInvalidArguments || r == kThrew) {
    HL_LOG(common::kError, "公网库传入参数错误");
    return -1000;
  }
  return -2;
}

std::string ConnectionText(const std::string& address, long port) {
  char text[256];
  std::snprintf(text, sizeof text, "%s:%d", address.c_str(), static_cast<int>(port));
  return text;
}

}  // namespace

int HLP_ReadWriteToSrvSsl(const HostLinkConfig& c, const std::string& address, long port, unsigned char* buf, int len) {
  const std::string& terminfo = c.terminfo;
  const std::string& sn = c.sn;
  std::string conn = ConnectionText(address, port);
  OutsideLibrary lib;
  if (Load(c.ssl_library_path, &lib) != 0) {
    HL_LOG(common::kError, "[HLP_ReadWriteToSrvSsl]加载ssl库失败");
    lib.Release();
    return -1;
  }
  HL_LOG(common::kDebug,
         "[HLP_ReadWriteToSrvSsl]sslConnect begin mchtId=[%s] termId=[%s] socketTmp=[%s] permFilePath=[%s]",
         terminfo.c_str(), sn.c_str(), conn.c_str(), c.cert_path.c_str());
  int r;
  try {
    r = reinterpret_cast<VekSslConnect4>(lib.connect)(terminfo.c_str(), sn.c_str(), conn.c_str(), c.cert_path.c_str());
  } catch (...) {
    r = kThrew;
  }
  if (r != 0) return ConnectFailed(lib, r);
  return Exchange(lib, buf, len, c.timeout);
}

int HLP_ReadWriteToSrvSslMer(const HostLinkConfig& c, const char* mchtId, const char* termId,
                             const std::string& address, long port, unsigned char* buf, int len) {
  std::string conn = ConnectionText(address, port);
  OutsideLibrary lib;
  if (loadSslLibMer(c.ssl_library_path, &lib) != 0) return -1024;
  HL_LOG(common::kDebug,
         "[HLP_ReadWriteToSrvSslMer]sslConnectMer 文件绑定模式begin terminfo=[%s] sn=[%s] mchtId=[%s] termId=[%s] "
         "socketTmp=[%s] permFilePath=[%s]",
         c.terminfo.c_str(), c.sn.c_str(), mchtId, termId, conn.c_str(), c.cert_path.c_str());
  int r;
  try {
    r = reinterpret_cast<VekSslConnect6>(lib.connect)(c.terminfo.c_str(), c.sn.c_str(), mchtId, termId, conn.c_str(),
                                                      c.cert_path.c_str());
  } catch (...) {
    r = kThrew;
  }
  if (r != 0) return ConnectFailed(lib, r);
  return Exchange(lib, buf, len, c.timeout);
}

}  // namespace hostlink
