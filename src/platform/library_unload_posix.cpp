#include "platform/library_unload.h"

namespace platform {

// The runtime and OpenSSL are the system's shared libraries here and
// outlive the library that uses them.
void AtLibraryUnload(void (*)()) {}

}  // namespace platform
