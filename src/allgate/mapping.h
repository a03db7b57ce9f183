// The translation between the till's records and the engine's record.
#ifndef VEK_ALLGATE_MAPPING_H_
#define VEK_ALLGATE_MAPPING_H_

#include <cstddef>

#include "records/bank_records.h"
#include "records/trans_record.h"

namespace allgate {

// The engine's record for a request: zero bytes, resp_code "ER", the
// request's fields, old_date cut to its MMDD (the last four characters).
void FillTransRecord(const records::BankRequest& request, records::TransRecord* record);

// The masked card number of the engine's 19-character field (up to its
// first NUL) into the response's 20 bytes, which keep their other bytes.
// The first six characters and the last four stay, those between become
// '*'; a number of 1 to 9 characters shows only its last four. Returns
// the number's length (0: the field is left as it was).
size_t MaskCardForResponse(const char* engine_card_no, char* response_card_no);

// Whether an amount field is one the engine can take: 12 digits, or
// nothing at all (only spaces and NULs).
bool AmountAcceptable(const char* amount);

// The response fields from the engine's record: codes, masked card number,
// the engine's text (when it holds 3 or more bytes) or the rsp.ini text of
// the code, and the two amounts with spaces as '0'.
void FillResponse(const records::TransRecord& record, records::BankResponse* response);

// The common end of every call: the request's lrc (when there is a
// request) and every NUL turned into a space.
void FinishResponse(const records::BankRequest* request, records::BankResponse* response);

// Sets resp_code and resp_chin of a call that allgate stops itself.
void SetStop(records::BankResponse* response, const char* resp_code, const char* resp_chin);

}  // namespace allgate

#endif  // VEK_ALLGATE_MAPPING_H_
