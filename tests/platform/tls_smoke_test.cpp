// OpenSSL as each target links it: a TLS 1.2 client context that trusts a CA
// certificate handed over in memory, as the host link sets one up.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>

namespace {

// Self-signed P-256 CA, valid 2026-2126; its key was thrown away.
const std::string kCaPem =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBmTCCAT+gAwIBAgIUK4cTOGpnrfBof8ij+toBmmn1ttIwCgYIKoZIzj0EAwIw\n"
    "GTEXMBUGA1UEAwwOVmVrb3JhIFRlc3QgQ0EwIBcNMjYxMjEyMTMyNDUzWhgPMjEy\n"
    "NjExMTgxMzI0NTNaMBkxFzAVBgNVBAMMDlZla29yYSBUZXN0IENBMFkwEwYHKoZI\n"
    "zj0CAQYIKoZIzj0DAQcDQgAEIqwvhP/xspN81p/pLx1lBE5e9oIS38oCGLorvn0+\n"
    "NY1m/iCJ8baKHp7p9GTTrJdB9paeyQHGlM4VkhgTXNUcE6NjMGEwHQYDVR0OBBYE\n"
    "FHsoIua/dEYd/L/l6fXykSxPL8FVMB8GA1UdIwQYMBaAFHsoIua/dEYd/L/l6fXy\n"
    "kSxPL8FVMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgEGMAoGCCqGSM49\n"
    "BAMCA0gAMEUCIQDWbTQQeNhcQ7hWusVhJMliet8SlSwtnRxRXwmv8Bo92wIgb0x1\n"
    "ZEJ4mlTt8RseIP5mfdUovTvMzGWoF5kcEnV+bQg=\n"
    "-----END CERTIFICATE-----\n";

using CtxPtr = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)>;

// Parses the first PEM certificate from a read-only memory BIO over pem, freeing the BIO once
// parsing is done. It returns a null X509Ptr when either the BIO or the parse fails.
X509Ptr ReadPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr, &X509_free);
  BIO_free(bio);
  return cert;
}

// Verifies `cert` against the context's trust store, checking the
// self-signature too (OpenSSL skips it for a trusted root by default) and
// ignoring the clock. Returns the X509_V_* result.
int VerifyAgainst(SSL_CTX* ctx, X509* cert) {
  StoreCtxPtr vctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
  // Returns -1, which matches no X509_V_* code, when the store context cannot be created or bound
  // to the context's store.
  if (!vctx || X509_STORE_CTX_init(vctx.get(), SSL_CTX_get_cert_store(ctx), cert, nullptr) != 1) return -1;
  X509_STORE_CTX_set_flags(vctx.get(), X509_V_FLAG_CHECK_SS_SIGNATURE | X509_V_FLAG_NO_CHECK_TIME);
  // The return value is not needed, because the error on the store context tells which check
  // failed, or gives X509_V_OK on success.
  X509_verify_cert(vctx.get());
  return X509_STORE_CTX_get_error(vctx.get());
}

// Pins the client context to TLS 1.2 by setting both the minimum and maximum version. If either
// setter fails, the context is freed and null is returned, so callers test only one failure case.
CtxPtr Tls12Client() {
  CtxPtr ctx(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  if (ctx && (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
              SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION) != 1))
    ctx.reset();
  return ctx;
}

TEST(TlsSmoke, Tls12ClientTrustsCaFromMemory) {
  CtxPtr ctx = Tls12Client();
  // Prints the first queued OpenSSL error if creating the context failed.
  ASSERT_TRUE(ctx) << ERR_error_string(ERR_get_error(), nullptr);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx.get()), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx.get()), TLS1_2_VERSION);

  X509Ptr ca = ReadPem(kCaPem);
  ASSERT_TRUE(ca) << ERR_error_string(ERR_get_error(), nullptr);
  // The store is still empty, so the self-signed certificate cannot chain to a trusted root.
  EXPECT_EQ(VerifyAgainst(ctx.get(), ca.get()), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT)
      << "an empty store trusts nothing";
  // Clears the errors left by the failed verification, so later messages show only new ones.
  ERR_clear_error();

  // Once the certificate is in the store, it verifies against itself.
  ASSERT_EQ(X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.get()), ca.get()), 1);
  EXPECT_EQ(VerifyAgainst(ctx.get(), ca.get()), X509_V_OK);
}

TEST(TlsSmoke, BadPemFailsCleanly) {
  // The inputs are text without PEM markers, markers around invalid base64, and the real
  // certificate cut in half with an end marker added.
  const std::string garbage = "-----BEGIN CERTIFICATE-----\nnot base64 at all!\n-----END CERTIFICATE-----\n";
  const std::string truncated = kCaPem.substr(0, kCaPem.size() / 2) + "\n-----END CERTIFICATE-----\n";
  for (const std::string& pem : {std::string("not a certificate"), garbage, truncated}) {
    SCOPED_TRACE(pem);
    // Clearing the queue first means a nonzero ERR_peek_error can only come from this ReadPem.
    ERR_clear_error();
    EXPECT_FALSE(ReadPem(pem));
    EXPECT_NE(ERR_peek_error(), 0UL) << "the failure is reported on the error queue";
  }
  ERR_clear_error();

  // A certificate whose signature was altered still parses, but no longer
  // verifies once trusted.
  std::string tampered = kCaPem;
  const auto last_line = tampered.find("ZEJ4mlTt");
  // Fails early if kCaPem no longer contains the searched run, instead of writing at npos + 2.
  ASSERT_NE(last_line, std::string::npos);
  // Replacing one base64 character changes 6 bits of the decoded data.
  tampered[last_line + 2] = 'K';
  X509Ptr bad = ReadPem(tampered);
  ASSERT_TRUE(bad);
  CtxPtr ctx = Tls12Client();
  ASSERT_TRUE(ctx);
  ASSERT_EQ(X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.get()), bad.get()), 1);
  // VerifyAgainst sets X509_V_FLAG_CHECK_SS_SIGNATURE, so the trusted root's own signature is
  // checked and the altered one is caught.
  EXPECT_EQ(VerifyAgainst(ctx.get(), bad.get()), X509_V_ERR_CERT_SIGNATURE_FAILURE);
  ERR_clear_error();
}

TEST(TlsSmoke, RandomSourceWorks) {
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_EQ(RAND_bytes(a, sizeof a), 1) << ERR_error_string(ERR_get_error(), nullptr);
  ASSERT_EQ(RAND_bytes(b, sizeof b), 1);
  // Two 32-byte draws that come out equal would point to a stuck source; a chance match of 256
  // bits is negligible.
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), sizeof a), std::string(reinterpret_cast<char*>(b), sizeof b));
}

}  // namespace
