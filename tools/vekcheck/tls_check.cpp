/*
 * Makes a TLS 1.2 client handshake with a host and grades it OK, WARN or FAIL. CheckTls builds a
 * context trusting one CA certificate, from --ca or the built-in PEM, connects within the time-out
 * and runs the handshake. Judge then reads the verify result and the peer certificate's dates.
 * During the handshake VerifyIgnoringDates lets date errors pass, and Judge turns them into
 * warnings afterwards, so a till with a wrong clock still sees its host answer.
 */
#include "tls_check.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/clock.h"
#include "platform/socket.h"

namespace hostlink {
// The host link's built-in CA certificate (PEM), embedded at build time.
extern const char kBuiltinCaPem[];
}  // namespace hostlink

namespace vekcheck {
namespace {

// Like the host link, the handshake goes on past validity dates (a till
// with a wrong clock must still reach its host); the dates are judged after.
int VerifyIgnoringDates(int ok, X509_STORE_CTX* store) {
  int error = X509_STORE_CTX_get_error(store);
  // Returns 1, to go on, when the chain checked out or its error is only not-yet-valid or expired;
  // any other error returns 0.
  return ok == 1 || error == X509_V_ERR_CERT_NOT_YET_VALID || error == X509_V_ERR_CERT_HAS_EXPIRED ? 1 : 0;
}

X509* LoadCa(const std::string& ca_file) {
  // Length -1 reads the built-in PEM up to its terminating NUL.
  BIO* pem = ca_file.empty() ? BIO_new_mem_buf(hostlink::kBuiltinCaPem, -1) : BIO_new_file(ca_file.c_str(), "rb");
  X509* ca = pem != nullptr ? PEM_read_bio_X509(pem, nullptr, nullptr, nullptr) : nullptr;
  // Only the first certificate in the PEM is used; a null BIO leaves ca null, and freeing null
  // does nothing.
  BIO_free(pem);
  return ca;
}

std::string TimeText(const ASN1_TIME* t) {
  std::string out;
  BIO* b = BIO_new(BIO_s_mem());
  // Returns "" when the BIO or the printing fails.
  if (b != nullptr && ASN1_TIME_print(b, t) == 1) {
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    out.assign(data, static_cast<size_t>(n));
  }
  BIO_free(b);
  return out;
}

TlsResult Judge(SSL* ssl) {
  long verify = SSL_get_verify_result(ssl);
  // get1 takes a reference, which the unique_ptr releases on every return.
  X509* peer = SSL_get1_peer_certificate(ssl);
  std::unique_ptr<X509, decltype(&X509_free)> hold(peer, X509_free);
  if (peer == nullptr) return {Status::kFail, "the host sent no certificate", "ask the acquirer"};
  // Date errors fall through to the date tests below; any other verify error is a FAIL.
  if (verify != X509_V_OK && verify != X509_V_ERR_CERT_NOT_YET_VALID && verify != X509_V_ERR_CERT_HAS_EXPIRED)
    return {Status::kFail, std::string("certificate refused: ") + X509_verify_cert_error_string(verify),
            "the host's certificate does not chain to the kit's CA: ask the acquirer"};
  std::string until = TimeText(X509_get0_notAfter(peer));
  // A positive result means notBefore lies after the current time.
  if (X509_cmp_current_time(X509_get0_notBefore(peer)) > 0)
    return {Status::kWarn, "certificate not valid before " + TimeText(X509_get0_notBefore(peer)),
            "check the till's clock; the kit still connects"};
  if (X509_cmp_current_time(X509_get0_notAfter(peer)) < 0)
    return {Status::kWarn, "certificate expired " + until, "the kit still connects; tell the acquirer"};
  return {Status::kOk, "TLS handshake done, certificate valid until " + until, ""};
}

}  // namespace

TlsResult CheckTls(const std::string& dotted, int port, int timeout_ms, const std::string& ca_file) {
  // Loads the error strings so ERR_error_string_n below has text to give.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  std::unique_ptr<X509, decltype(&X509_free)> ca(LoadCa(ca_file), X509_free);
  if (ctx == nullptr || ca == nullptr)
    return {Status::kFail, "no CA certificate to check the host with",
            ca_file.empty() ? "rebuild with a CA" : "give --ca a PEM certificate"};
  // Minimum and maximum are both 1.2, so only TLS 1.2 is offered.
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, VerifyIgnoringDates);
  X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.get()), ca.get());
  // The kit presents its CA certificate as its own: so does this check.
  SSL_CTX_use_certificate(ctx.get(), ca.get());

  platform::TcpSocket sock;
  // Non-blocking only for the connect, so it can be bounded by timeout_ms; then blocking with send
  // and receive time-outs of the same length.
  if (!sock.Create() || !sock.SetBlocking(false) ||
      sock.ConnectWithin(dotted, port, timeout_ms) != platform::TcpSocket::kConnected)
    return {Status::kFail, "no connection for the TLS handshake", "check the network"};
  // Blocking calls, each bounded by the socket's time-outs.
  sock.SetBlocking(true);
  sock.SetTimeouts(timeout_ms, timeout_ms);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
  if (ssl == nullptr || SSL_set_fd(ssl.get(), static_cast<int>(sock.native())) != 1)
    return {Status::kFail, "no TLS object", ""};
  // On a failed handshake Judge is still asked. A refused chain is the more specific finding and
  // is returned as it is; anything else reports the first queued OpenSSL error.
  if (SSL_connect(ssl.get()) != 1) {
    char text[256] = "";
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    TlsResult r = Judge(ssl.get());
    // rfind(..., 0) == 0 is a prefix test on Judge's text.
    if (r.status == Status::kFail && r.found.rfind("certificate refused", 0) == 0) return r;
    return {Status::kFail, std::string("TLS handshake failed: ") + text, "check the host's TLS settings"};
  }
  TlsResult r = Judge(ssl.get());
  // Only a close_notify follows; no application data is sent.
  SSL_shutdown(ssl.get());
  return r;
}

}  // namespace vekcheck
