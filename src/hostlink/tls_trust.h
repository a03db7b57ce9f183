// How mode 3 judges the host's certificate chain against the built-in CA.
#ifndef VEK_HOSTLINK_TLS_TRUST_H_
#define VEK_HOSTLINK_TLS_TRUST_H_

#include <openssl/x509.h>

namespace hostlink {

// Verification callback for the host's chain. Tills with wrong clocks must
// still reach the host, so a certificate that is not yet valid or has
// expired is let through (and logged); verification then goes on, so the
// signatures and everything else are still checked at every depth. Any
// other error ends the verification.
int VerifyIgnoringDates(int ok, X509_STORE_CTX* store);

// Whether the verification result of a finished handshake is accepted:
// no error, or only a validity date that the callback let through.
bool AcceptedVerifyResult(long result);

}  // namespace hostlink

#endif  // VEK_HOSTLINK_TLS_TRUST_H_
