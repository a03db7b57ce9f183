// Mode 3: TLS 1.2 to the acquirer's public-network front end, trusting the
// CA certificate built into the library. An authentication message (five
// spaces after the length) opens the connection; the transaction message
// that follows travels over it and closes it after a good reply.
#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "hostlink/hostlink.h"
#include "hostlink/reply_reader.h"
#include "hostlink/tls_trust.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace hostlink {

// The acquirer's CA certificate (PEM), embedded at build time, and
// whether it is the test CA of the repository.
extern const char kBuiltinCaPem[];
extern const bool kBuiltinCaIsTestCa;

namespace {

constexpr int kConnectMs = 15000;

// Logged at every connection set-up of a build that trusts the test CA.
constexpr char kTestCaWarning[] = "内置CA证书是测试CA(私钥公开),禁止在生产环境使用";
constexpr int kPieceWaitMs = 5000;

// The connection an authentication message opened, kept for the
// transaction message of the next call.
struct TlsState {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  X509* peer = nullptr;
  platform::TcpSocket socket;
  bool layer_started = false;

  // The library may be unloaded with a connection still open.
  ~TlsState() {
    if (peer != nullptr) X509_free(peer);
    if (ssl != nullptr) SSL_free(ssl);
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

TlsState& State() {
  static TlsState state;
  return state;
}

std::string ErrorText() {
  char text[256];
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return text;
}

void SslClose() {
  TlsState& s = State();
  if (s.peer != nullptr) X509_free(s.peer);
  if (s.ssl != nullptr) SSL_free(s.ssl);
  if (s.ctx != nullptr) SSL_CTX_free(s.ctx);
  s.peer = nullptr;
  s.ssl = nullptr;
  s.ctx = nullptr;
  s.socket.Close();
  if (s.layer_started) platform::SocketLayerStop();
  s.layer_started = false;
}

bool IsAuthentication(const unsigned char* buf, int len) { return len >= 7 && std::memcmp(buf + 2, "     ", 5) == 0; }

// Waits until the TLS object can go on after WANT_READ or WANT_WRITE.
bool WaitFor(TlsState& s, int want, int timeout_ms) {
  if (want == SSL_ERROR_WANT_READ) return s.socket.WaitReadable(timeout_ms) > 0;
  if (want == SSL_ERROR_WANT_WRITE) {
    platform::CurrentClock()->SleepMs(1);
    return true;
  }
  return false;
}

// Runs one TLS operation on the non-blocking socket until it completes,
// fails, or `timeout_ms` passes. Returns the operation's last result.
template <typename Op>
int Bounded(TlsState& s, int timeout_ms, Op op) {
  int64_t deadline = platform::CurrentClock()->MonotonicMs() + timeout_ms;
  for (;;) {
    int r = op();
    if (r > 0) return r;
    int err = SSL_get_error(s.ssl, r);
    int64_t left = deadline - platform::CurrentClock()->MonotonicMs();
    if (left <= 0 || !WaitFor(s, err, static_cast<int>(left))) return r;
  }
}

// The reply's bytes as the frame reader takes them. A receive call waits
// for the rest of a TLS record that has begun to arrive, but not after a
// wait for data has just run out, nor beyond the reply's deadline.
class TlsBytes : public ByteSource {
 public:
  TlsBytes(TlsState& s, int64_t deadline_ms) : s_(s), deadline_ms_(deadline_ms) {}
  int WaitReadable(int timeout_ms) override {
    int r = SSL_pending(s_.ssl) > 0 ? 1 : s_.socket.WaitReadable(timeout_ms);
    idle_ = r == 0;
    return r;
  }
  int Receive(void* data, int n) override {
    int64_t left = deadline_ms_ - platform::CurrentClock()->MonotonicMs();
    int bound = idle_ || left <= 0 ? 0 : (left < kPieceWaitMs ? static_cast<int>(left) : kPieceWaitMs);
    int r = Bounded(s_, bound, [&] { return SSL_read(s_.ssl, data, n); });
    if (r > 0) return r;
    return SSL_get_error(s_.ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }

 private:
  TlsState& s_;
  int64_t deadline_ms_;
  bool idle_ = false;
};

}  // namespace

// A dotted IPv4 address for `name`: the name itself when it is one,
// otherwise its first IPv4 address. 0, or -1 when it does not resolve.
int checkipdata(const std::string& name, std::string* out) {
  if (name.find_first_not_of("0123456789.") == std::string::npos) {
    *out = name;
    return 0;
  }
  HL_LOG(common::kAlways, "域名为:[%s]", name.c_str());
  if (!platform::ResolveIPv4(name, out)) {
    HL_LOG(common::kAlways, "域名解析IP失败:[%d]", 0);
    HL_LOG(common::kAlways, "域名转IP地址失败:[%d]", -1);
    return -1;
  }
  HL_LOG(common::kAlways, "域名解析IP地址为:[%s]", out->c_str());
  return 0;
}

int VerifyIgnoringDates(int ok, X509_STORE_CTX* store) {
  if (ok == 1) return 1;
  int error = X509_STORE_CTX_get_error(store);
  if (error == X509_V_ERR_CERT_NOT_YET_VALID || error == X509_V_ERR_CERT_HAS_EXPIRED) {
    HL_LOG(common::kHint, "证书有效期不符[%s],深度[%d],继续校验", X509_verify_cert_error_string(error),
           X509_STORE_CTX_get_error_depth(store));
    return 1;
  }
  return 0;
}

bool AcceptedVerifyResult(long result) {
  return result == X509_V_OK || result == X509_V_ERR_CERT_NOT_YET_VALID || result == X509_V_ERR_CERT_HAS_EXPIRED;
}

namespace {

// The context of a new connection: TLS 1.2 only, no renegotiation, and
// the built-in CA as the one trusted certificate. 0, or the step that
// failed (-1 to -4).
int NewContext(TlsState& s) {
  // No exit handler: the library may be unloaded long before the process
  // ends, and a handler left behind would call into nothing. Where OpenSSL
  // is linked into the library (Windows), the library shuts it down when
  // it is freed (openssl_unload_win32.cpp).
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT, nullptr);
  const SSL_METHOD* method = TLS_client_method();
  if (method == nullptr) {
    HL_LOG(common::kError, "TLSv1_2_client_method 失败[%s]", ErrorText().c_str());
    return -1;
  }
  s.ctx = SSL_CTX_new(method);
  if (s.ctx == nullptr) {
    HL_LOG(common::kError, "SSL_CTX_new 失败[%s]", ErrorText().c_str());
    return -2;
  }
  SSL_CTX_set_min_proto_version(s.ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(s.ctx, TLS1_2_VERSION);
  // A renegotiation would bring a new certificate after the one checked.
  SSL_CTX_set_options(s.ctx, SSL_OP_NO_RENEGOTIATION);
  // The handshake goes on whatever the chain; the result is judged after
  // it, before anything is written.
  SSL_CTX_set_verify(s.ctx, SSL_VERIFY_NONE, VerifyIgnoringDates);

  // The certificate is taken from memory: no file another program could
  // swap between writing and loading.
  HL_LOG(common::kAlways, "现在使用的是生产证书");
  if (kBuiltinCaIsTestCa) {
    HL_LOG(common::kError, "%s", kTestCaWarning);
  }
  BIO* pem = BIO_new_mem_buf(kBuiltinCaPem, -1);
  X509* ca = pem != nullptr ? PEM_read_bio_X509(pem, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(pem);
  if (ca == nullptr || X509_STORE_add_cert(SSL_CTX_get_cert_store(s.ctx), ca) != 1) {
    std::string text = ErrorText();
    HL_LOG(common::kError, "SSL_CTX_load_verify_locations 失败[%s]", text.c_str());
    std::printf("SSL_CTX_load_verify_locations err: %s\n", text.c_str());
    X509_free(ca);
    return -3;
  }
  int used = SSL_CTX_use_certificate(s.ctx, ca);
  X509_free(ca);
  if (used != 1) {
    HL_LOG(common::kError, "SSL_CTX_use_certificate_file 失败[%s]", ErrorText().c_str());
    return -4;
  }
  return 0;
}

// The TLS object, the TCP connection to `address`:`port` and the
// handshake, each bounded by kConnectMs. 0, or -7, -2 (the address does
// not resolve) or -8.
int OpenSession(TlsState& s, const std::string& address, long port) {
  s.ssl = SSL_new(s.ctx);
  if (s.ssl == nullptr) {
    HL_LOG(common::kError, "BIO_new_ssl_connect 失败[%s]", ErrorText().c_str());
    return -7;
  }
  SSL_set_mode(s.ssl, SSL_MODE_AUTO_RETRY);

  std::string dotted;
  int r = checkipdata(address, &dotted);
  if (r != 0) {
    HL_LOG(common::kError, "IP地址转换失败checkipdata()[%d]", r);
    return -2;
  }
  char name[300];
  std::snprintf(name, sizeof name, "%s:%ld", dotted.c_str(), port);
  HL_LOG(common::kDebug, "SSL 通讯IP,PORT为[%s]", name);

  s.layer_started = platform::SocketLayerStart();
  bool connected =
      s.layer_started && s.socket.Create() && s.socket.SetBlocking(false) &&
      s.socket.ConnectWithin(dotted, static_cast<int>(port), kConnectMs) == platform::TcpSocket::kConnected &&
      SSL_set_fd(s.ssl, static_cast<int>(s.socket.native())) == 1 &&
      Bounded(s, kConnectMs, [&] { return SSL_connect(s.ssl); }) == 1;
  if (!connected) {
    HL_LOG(common::kError, "BIO_do_connect 失败[%s]", ErrorText().c_str());
    return -8;
  }
  return 0;
}

// The handshake's verdict on the host's chain (only date faults are
// forgiven) and the host's certificate. 0, or -9 to -11.
int CheckPeer(TlsState& s) {
  long verify = SSL_get_verify_result(s.ssl);
  if (!AcceptedVerifyResult(verify)) {
    HL_LOG(common::kError, "SSL_get_verify_result 失败[%s]", X509_verify_cert_error_string(verify));
    return -9;
  }
  s.peer = SSL_get1_peer_certificate(s.ssl);
  if (s.peer == nullptr) {
    HL_LOG(common::kError, "SSL_get_peer_certificate 失败[%s]", ErrorText().c_str());
    return -10;
  }
  if (X509_get_subject_name(s.peer) == nullptr) {
    HL_LOG(common::kError, "X509_get_subject_name 失败[%s]", ErrorText().c_str());
    return -11;
  }
  return 0;
}

// Opens the connection that the transaction message of the next call
// will use. 0, or a step's negative result with nothing left open.
int SslConnect(const std::string& address, long port) {
  // A new authentication message replaces whatever connection was open.
  SslClose();
  TlsState& s = State();
  int r = NewContext(s);
  if (r == 0) r = OpenSession(s, address, port);
  if (r == 0) r = CheckPeer(s);
  if (r != 0) SslClose();
  return r;
}

// Sends the frame (without the marker of an authentication message) and
// reads the reply frame. The reply length, 0 when no whole frame came, -12 when the
// write failed, -13 when the reply does not fit the caller's buffer.
// The transaction message went out and the reply was too long to hand
// back: it may have reached the host, so no spare may get it again.
constexpr int kReplyTooLong = -13;

int SslReadWrite(unsigned char* buf, int len, int wait_seconds) {
  TlsState& s = State();
  int out_len = len;
  if (IsAuthentication(buf, len)) {
    out_len = len - 5;
    int body = len - 7;
    std::memmove(buf + 2, buf + 7, static_cast<size_t>(body));
    buf[0] = static_cast<unsigned char>((body >> 8) & 0xFF);
    buf[1] = static_cast<unsigned char>(body & 0xFF);
    HL_DUMP(common::kData, buf, out_len, "验证报文");
  } else {
    HL_DUMP(common::kData, buf, out_len, "交易报文");
  }
  int w = Bounded(s, kConnectMs, [&] { return SSL_write(s.ssl, buf, out_len); });
  if (w <= 0) {
    HL_LOG(common::kError, "Sent HTTP request failed by BIO_write 失败");
    return -12;
  }
  // The reply is one frame, read by its two length bytes however the host
  // splits it into records, as on the plain TCP line.
  // TIMEOUT bounds the whole reply, from the write to its last byte.
  const int64_t deadline = ReplyDeadline(wait_seconds);
  TlsBytes source(s, deadline);
  if (HLP_WaitReadable(source, wait_seconds) < 0) return 0;
  unsigned char reply[kBufferSize];
  int gathered = 0;
  int f = HLP_TcpRecvFrame(source, reply, &gathered, deadline);
  if (f != kFrameOk) {
    HL_LOG(common::kError, "[SslReadWrite]接收报文失败[%d]", f);
    return 0;
  }
  if (gathered > kBufferSize) {
    HL_LOG(common::kError, "[SslReadWrite]应答报文过长[%d]", gathered);
    return kReplyTooLong;
  }
  std::memcpy(buf, reply, static_cast<size_t>(gathered));
  HL_DUMP(common::kData, buf, gathered, "从后台接收数据");
  return gathered;
}

}  // namespace

int SSLCommunication(const std::string& address, long port, unsigned char* buf, int len, int wait_seconds) {
  bool authentication = IsAuthentication(buf, len);
  if (authentication) {
    HL_LOG(common::kAlways, "向后台发认证报文");
    int c = SslConnect(address, port);
    if (c < 0) {
      HL_LOG(common::kError, "证书认证失败[%d]", c);
      return -1;
    }
  } else {
    HL_LOG(common::kAlways, "向后台发交易报文");
    if (State().ssl == nullptr) {
      HL_LOG(common::kError, "与公网前置数据交互失败[%d]", -2);
      return -2;
    }
  }
  int r = SslReadWrite(buf, len, wait_seconds);
  if (r <= 0) {
    HL_LOG(common::kError, "与公网前置数据交互失败[%d]", r);
    // A transaction message that went out may have reached the host: no
    // other attempt may follow, so a missing reply is 0.
    if (!authentication && (r == 0 || r == kReplyTooLong)) return 0;
    return -2;
  }
  if (!authentication) SslClose();
  HL_LOG(common::kDebug, "SSLCommunication iRet=(%d)", r);
  return r;
}

}  // namespace hostlink
