// The file interface with till software: the request file the till writes
// before it starts the program, the response file the program answers
// with.
#ifndef VEK_TILLORA_FILE_INTERFACE_H_
#define VEK_TILLORA_FILE_INTERFACE_H_

#include <string>
#include <string_view>

#include "records/trans_block.h"

namespace tillora {

inline constexpr size_t kRequestSize = 52;
inline constexpr size_t kResponseSize = 124;
// The request buffer when there is no request.
inline constexpr char kNoRequestPattern[] = "111112222233333555556666677777E000000000000000000999";

// Request fields (offset, size).
inline constexpr size_t kReqTill = 0, kReqTillLen = 15;
inline constexpr size_t kReqOper = 15, kReqOperLen = 15;
inline constexpr size_t kReqType = 30;
inline constexpr size_t kReqAmount = 31, kReqAmountLen = 12;
inline constexpr size_t kReqTail = 49, kReqTailLen = 3;

// Response kinds.
inline constexpr int kResultResponse = 1;
inline constexpr int kCancelResponse = 1000;

// Paths of the request (kind 1) and response (kind 2) files: the program
// folder and the vekconfig.ini [FILEPATH] REQUEST or RESPONSE value
// (defaults request.txt and response.txt). Any other kind gives the
// request path.
std::string InterfacePath(const std::string& program_dir, int kind);

// The request: `buffer` receives 52 bytes. True when a request of 52 bytes
// was read; the file is deleted once read. No file, an empty or a shorter
// file, or a file that cannot be deleted (it would be read again at the
// next show): false, with the no-request pattern in `buffer`. In the
// amount field every '-' is read as '0'. `deleted` tells whether a file
// that was there could be removed.
bool ReadRequest(const std::string& path, std::string* buffer, bool* deleted);

// ReadRequest that keeps the request until it is answered: before the
// request file goes, its 52 bytes followed by `note` are put into
// `pending_path` and flushed to disk. A request that cannot be kept is
// deleted all the same and not taken: false with `kept` false and the
// request in `buffer` (for the tail of its answer).
bool ReadAndKeepRequest(const std::string& path, const std::string& pending_path, const std::string& note,
                        std::string* buffer, bool* deleted, bool* kept);

// The request in the bytes of a request file: true with its first 52
// bytes in `buffer` (every '-' of the amount field read as '0'); false with
// the no-request pattern when there are fewer.
bool ParseRequest(std::string_view bytes, std::string* buffer);

// The 124 response bytes of a kind: result from the block and the
// request's tail, cancel "ER" + zeros + the tail ("000" when `no_request`).
std::string ResponseBytes(int kind, const records::TransBlock& block, const std::string& request, bool no_request);

// The response of a give-up: `code` ("ER" when no bank call was made,
// else the code of the show's telling call), zeros for the amount, the
// request's tail ("000" when `no_request`), blanks elsewhere.
std::string GiveUpBytes(std::string_view code, const std::string& request, bool no_request);

// Writes the response file and waits 100 ms. False when no byte could be
// written.
bool WriteResponse(const std::string& path, const std::string& bytes);

}  // namespace tillora

#endif  // VEK_TILLORA_FILE_INTERFACE_H_
