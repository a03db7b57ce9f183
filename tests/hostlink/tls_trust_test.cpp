// How the host's certificate chain is judged, with the verification time
// set where a till's clock might be.
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "hostlink/tls_trust.h"

namespace {

// The certificates of a PEM file: the first, and the rest as the chain a
// host sends with it.
struct Chain {
  X509* first = nullptr;
  STACK_OF(X509) * rest = sk_X509_new_null();
  explicit Chain(const std::string& name) {
    std::string path = std::string(VEK_TLS_DATA) + "/" + name + ".pem";
    BIO* in = BIO_new_file(path.c_str(), "r");
    EXPECT_NE(in, nullptr) << path;
    while (in != nullptr) {
      X509* x = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
      if (x == nullptr) break;
      if (first == nullptr) {
        first = x;
      } else {
        sk_X509_push(rest, x);
      }
    }
    BIO_free(in);
    EXPECT_NE(first, nullptr) << path;
  }
  ~Chain() {
    X509_free(first);
    sk_X509_pop_free(rest, X509_free);
  }
};

// Verifies `host` against the test CA as the host link does, at `when`
// (0: now); true when the host link would accept it.
bool Accepted(const std::string& host, time_t when) {
  Chain ca("ca");
  Chain chain(host);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ca.first);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, chain.first, chain.rest);
  X509_STORE_CTX_set_verify_cb(ctx, hostlink::VerifyIgnoringDates);
  if (when != 0) X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx), when);
  X509_verify_cert(ctx);
  long result = X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return hostlink::AcceptedVerifyResult(result);
}

TEST(TlsTrust, DatesMayBeWrongSignaturesMayNot) {
  const time_t now = 0;
  const time_t before_ca = 1767225600;  // 2026-01-01, before the test CA's start
  struct {
    const char* host;
    time_t when;
    bool accepted;
  } cases[] = {
      {"server", now, true},
      {"server", before_ca, true},
      {"expired", now, true},
      {"leaf-under-expired-int", now, true},
      {"leaf-under-expired-int", before_ca, true},
      {"other-server", now, false},
      {"forged-under-ca", now, false},
      {"forged-under-ca", before_ca, false},
      {"forged-under-expired-int", now, false},
      {"forged-under-expired-int", before_ca, false},
      {"forged-under-future-int", now, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + (c.when == now ? " now" : " before the CA"));
    EXPECT_EQ(Accepted(c.host, c.when), c.accepted);
  }
}

}  // namespace
