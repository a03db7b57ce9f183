// The TLS handshake of connection mode 3, as the host link makes it, and
// the host certificate's dates against the clock.
#ifndef VEK_TOOLS_VEKCHECK_TLS_CHECK_H_
#define VEK_TOOLS_VEKCHECK_TLS_CHECK_H_

#include <string>

#include "check.h"

namespace vekcheck {

struct TlsResult {
  Status status = Status::kFail;
  std::string found;
  std::string todo;
};

// Handshakes with `dotted`:`port` within `timeout_ms` (connection and
// handshake each), trusting `ca_file` (PEM) or, when empty, the host
// link's built-in CA. Nothing is sent after the handshake.
TlsResult CheckTls(const std::string& dotted, int port, int timeout_ms, const std::string& ca_file);

}  // namespace vekcheck

#endif  // VEK_TOOLS_VEKCHECK_TLS_CHECK_H_
