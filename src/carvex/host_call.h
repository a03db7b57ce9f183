// The engine's way to the acquirer's host: the host link library, loaded
// from the engine's own folder for each transaction, and the host message
// built from the PIN pad's host-bound frame.
#ifndef VEK_CARVEX_HOST_CALL_H_
#define VEK_CARVEX_HOST_CALL_H_

#include <cstddef>
#include <cstdint>

#include "hostlink/comm_to_srv.h"

namespace carvex {

// Size of the host message buffer (and of the reply hostlink writes into it).
inline constexpr int kHostBufferSize = 4096;

// The host link library as a call has it loaded, and its entry.
struct HostLink {
  void* library = nullptr;
  CommToSrvFn comm_to_srv = nullptr;
};

// Loads the host link library beside the engine into `link` and finds
// HLP_CommToSrv. 0; -1 the library cannot be loaded (or the engine's own
// path is not found); -2 the entry is missing (the library is released
// again).
int CommToSrv_Inter(HostLink& link);

// Releases the host link library if it is loaded (at every end of a call).
void ReleaseHostLink(HostLink& link);
bool HostLinkLoaded(const HostLink& link);

// Ten hexadecimal characters packed two per byte into five bytes: '0'-'9',
// 'a'-'f' and 'A'-'F' give their value, a character below '0' gives 0 (the
// first of a pair is the high half).
void AscToBcd(const char* hex, int hex_len, uint8_t* out);

// Fills `buf` (kHostBufferSize bytes, cleared first) with the host message
// of a pad's host-bound body: two length bytes (big-endian), then the body
// with its first five bytes replaced by the configured TPDU, unless the TPDU
// is "0000000000" or those bytes are five spaces. Returns the frame length
// (body + 2), or -1 when the body does not fit.
int BuildHostMessage(const uint8_t* body, int body_len, const char* tpdu, uint8_t* buf);

// One call of HLP_CommToSrv of `link` with the message in `buf` (`len`
// bytes): the reply's length (its frame now in `buf`), 0 when the host did
// not answer, negative when the link failed.
int CallHost(const HostLink& link, uint8_t pack_type, const char* mcht_id, const char* term_id, uint8_t* buf, int len);

}  // namespace carvex

#endif  // VEK_CARVEX_HOST_CALL_H_
