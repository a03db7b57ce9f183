// hostsim's TLS 1.2 server context and the text of TLS errors.
#ifndef VEK_TOOLS_HOSTSIM_TLS_H_
#define VEK_TOOLS_HOSTSIM_TLS_H_

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "console.h"
#include "options.h"

namespace hostsim {

using CtxPtr = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// The context of --cert, --key and --ca; null after telling why not.
CtxPtr MakeTlsContext(const Options& opt, const simcommon::Console& console);

// The last TLS error (else errno's text), clearing the error queue.
std::string TlsErrorText();

}  // namespace hostsim

#endif  // VEK_TOOLS_HOSTSIM_TLS_H_
