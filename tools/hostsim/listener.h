// hostsim's listening socket and its one loop over it and every open
// connection, all non-blocking: a connection that hangs never holds up the
// next accept.
#ifndef VEK_TOOLS_HOSTSIM_LISTENER_H_
#define VEK_TOOLS_HOSTSIM_LISTENER_H_

#include <openssl/ssl.h>

#include "connection.h"

namespace hostsim {

// Listens on 127.0.0.1 and serves connections (over TLS with `ctx`) until
// a stop signal, --max-connections or --idle-exit. The exit status.
int Serve(Env& env, SSL_CTX* ctx);

}  // namespace hostsim

#endif  // VEK_TOOLS_HOSTSIM_LISTENER_H_
