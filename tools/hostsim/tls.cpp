/*
 * Builds hostsim's server-side TLS context, allowing only TLS 1.2, from --cert, --key and
 * optionally the chain certificates in --ca. Each failure logs its reason on the console and
 * returns a null context. TlsErrorText supplies that reason from OpenSSL's error queue, or from
 * errno when the queue is empty.
 */
#include "tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hostsim {

std::string TlsErrorText() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  // An empty queue means a system call failed, so errno's text is used instead.
  if (e == 0) return std::strerror(errno);
  char buf[256];
  // Writes at most sizeof buf bytes, always ending in a NUL.
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

CtxPtr MakeTlsContext(const Options& opt, const simcommon::Console& console) {
  CtxPtr ctx(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
  // Setting the minimum and maximum to the same version leaves TLS 1.2 as the only choice.
  if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION) != 1) {
    console.Error("no TLS 1.2 context: %s", TlsErrorText().c_str());
    return CtxPtr(nullptr, &SSL_CTX_free);
  }
  // A peer that closes without close_notify is then read as a plain end of stream, not an error.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Lets a retried SSL_write pass a buffer at a different address with the same content.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), opt.cert.c_str()) != 1) {
    console.Error("cannot load certificate %s: %s", opt.cert.c_str(), TlsErrorText().c_str());
    return CtxPtr(nullptr, &SSL_CTX_free);
  }
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), opt.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx.get()) != 1) {
    console.Error("cannot load key %s: %s", opt.key.c_str(), TlsErrorText().c_str());
    return CtxPtr(nullptr, &SSL_CTX_free);
  }
  if (!opt.ca.empty()) {
    FILE* f = std::fopen(opt.ca.c_str(), "r");
    int added = 0;
    // When fopen fails, f is null and the loop is skipped, so added stays 0 and the context is
    // refused.
    while (f) {
      X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
      if (!x) break;
      // add0 takes ownership of x only when it succeeds; on failure x is freed here and reading
      // stops.
      if (SSL_CTX_add0_chain_cert(ctx.get(), x) != 1) {
        X509_free(x);
        break;
      }
      ++added;
    }
    if (f) std::fclose(f);
    ERR_clear_error();  // the end of the file reads as an error
    if (added == 0) {
      console.Error("no certificate in %s", opt.ca.c_str());
      return CtxPtr(nullptr, &SSL_CTX_free);
    }
  }
  return ctx;
}

}  // namespace hostsim
