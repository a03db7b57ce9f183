// OpenSSL is linked into hostlink.dll and initialised without an exit
// handler (tls_exchange.cpp): it is shut down here, when the DLL is freed,
// so that every load and free of the DLL gives back its TLS indexes, error
// strings and tables. At process exit nothing is done: the process keeps
// them to the end.
#include <openssl/crypto.h>

#include "platform/library_unload.h"

namespace {

const bool kRegistered = (platform::AtLibraryUnload([] { OPENSSL_cleanup(); }), true);

}  // namespace
