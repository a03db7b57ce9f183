// tillface's work, apart from its exports: the TransBlock checked and
// turned into a BankRequest, AllinOne of the allgate beside the library,
// and the response put back into the block.
#ifndef VEK_TILLFACE_FORWARD_H_
#define VEK_TILLFACE_FORWARD_H_

#include <string>

#include "records/bank_records.h"
#include "records/trans_block.h"

namespace tillface {

// The request of a block; false with `why` (a response text) when a field
// is not a number where one is wanted, or does not end within its slot.
bool BlockToRequest(const records::TransBlock& block, int year, records::BankRequest* request, std::string* why);

// The response's fields into the block's output fields (trailing blanks
// dropped).
void ResponseToBlock(const records::BankResponse& response, records::TransBlock* block);

// A response that carries only a code and a text (the lrc copied).
void FailureResponse(const records::BankRequest* request, const char* code, const char* text,
                     records::BankResponse* response);

// Calls AllinOne of the allgate library in `dir`. False when it cannot be
// loaded (the response then says so).
bool CallAllinOne(const std::string& dir, const char* request, char* response);

}  // namespace tillface

#endif  // VEK_TILLFACE_FORWARD_H_
