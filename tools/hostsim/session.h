// hostsim's side of the conversation: a connection's script line run
// against the request frames it reads.
#ifndef VEK_TOOLS_HOSTSIM_SESSION_H_
#define VEK_TOOLS_HOSTSIM_SESSION_H_

#include <cstdint>

#include "connection.h"

namespace hostsim {

// Runs the connection as far as it can go without waiting.
void Advance(Conn& c, int64_t now);

}  // namespace hostsim

#endif  // VEK_TOOLS_HOSTSIM_SESSION_H_
