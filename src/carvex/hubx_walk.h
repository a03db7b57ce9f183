// The walks over the host platform's instruction-set messages that pick
// out sign-slip data while the engine relays them: the reply walk lets the
// print instructions 0x21 and 0x69 of a host reply fill the transaction
// context, the request walk lets instruction 0x51 of the PIN pad's request
// store the chip card data.
//
// A message, as the engine relays it: two length bytes, the TPDU and the
// rest of the platform's header (59 bytes in all), the entry count N, N
// list entries, the data length L (two bytes, high first) and L bytes of
// data blocks in list order.
#ifndef VEK_CARVEX_HUBX_WALK_H_
#define VEK_CARVEX_HUBX_WALK_H_

#include <cstddef>
#include <cstdint>

namespace carvex {

struct ErpTagTable;
struct TerminalConfig;
struct TransContext;

inline constexpr size_t kNacListCountOffset = 59;
inline constexpr size_t kNacListOffset = 60;
inline constexpr size_t kNacDataMax = 4096;

// Results of both walks: 0 done (or nothing to do), -1 the instruction
// list cannot be read (an invalid entry, more than 128 entries, a code
// without a table row, a list past the message), -2 a data area longer
// than 4096 bytes, -3 an instruction's data cannot be taken apart (a block
// past the data area or the message, a length the table leaves undefined
// for the direction, empty print data of 0x69). The instructions' data go
// into `context` (and a merchant name into `config`).
//
// The reply walk over a host reply of `len` bytes (from its first length
// byte). Reads the tag table of hubx.ini into `tags` first.
int T_UnpackNacMessageREV(TransContext& context, TerminalConfig& config, ErpTagTable& tags, const uint8_t* message,
                          size_t len);

// The request walk over the PIN pad's request of `len` bytes. Reads the
// tag table of hubx.ini into `tags` first, too.
int T_UnpackNacMessageSEND(TransContext& context, TerminalConfig& config, ErpTagTable& tags, const uint8_t* message,
                           size_t len);

// The two walks with `tags` as it stands (filled by LoadErpTags or
// ParseErpTags), without reading hubx.ini.
int WalkNacReply(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* message,
                 size_t len);
int WalkNacRequest(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* message,
                   size_t len);

}  // namespace carvex

#endif  // VEK_CARVEX_HUBX_WALK_H_
