// A request between its reading and its response: kept in a file of its
// own beside the request file, so that a program that dies mid-sale
// answers it at its next start, from the journal when the sale went
// through there.
#ifndef VEK_TILLORA_PENDING_H_
#define VEK_TILLORA_PENDING_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "records/trans_block.h"

namespace tillora {

struct PendingRequest {
  std::string request;          // the 52 request bytes
  platform::LocalTime read_at;  // when the request was read (year 0: unknown)
  int64_t journal_size = -1;    // the journal's size then (-1: unknown)
};

// The pending file of a request file.
std::string PendingPath(const std::string& request_path);

// What follows the request bytes in the pending file.
std::string PendingNote(const platform::LocalTime& read_at, int64_t journal_size);

// The pending file's bytes; false when they hold no whole request. A note
// that cannot be read leaves read_at and journal_size unknown.
bool ParsePending(std::string_view bytes, PendingRequest* pending);

// Looks through the journal at `journal_path` for the approved record of
// the pending request's call: a whole record that lies after the
// journal's size at reading (or anywhere, when the journal has been set
// aside since and a new one is smaller), carries approval, the request's
// amount and a time stamp between the reading (less some minutes for a
// host clock behind the till's) and `now`. The last such record fills
// `block`'s result fields; false when there is none or nothing to go by.
bool FindApprovedCall(const std::string& journal_path, const PendingRequest& pending, const platform::LocalTime& now,
                      records::TransBlock* block);

}  // namespace tillora

#endif  // VEK_TILLORA_PENDING_H_
