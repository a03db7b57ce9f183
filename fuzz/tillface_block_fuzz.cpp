// A till hands the bank library a 1025-byte block of any bytes, and allgate
// answers with a response record. The request made of a block is either
// refused with a reason, or a fixed-width record of text without NULs:
// the transaction code in three digits, the amount in twelve, the old trace
// number in six or blank, the old date as a year and MMDD or blank, lrc
// "000". The response put back into the block ends every output field
// within its slot.
//
// Input: the block, two bytes of the year, then the response record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/bank_records.h"
#include "records/trans_block.h"
#include "tillface/forward.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Digits(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

bool Blank(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != ' ') return false;
  }
  return true;
}

template <size_t N>
bool Ended(const char (&slot)[N]) {
  return std::memchr(slot, '\0', N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(records::TransBlock) + 2) return 0;
  records::TransBlock block;
  std::memcpy(&block, data, sizeof block);
  const int year = data[sizeof block] << 8 | data[sizeof block + 1];

  records::BankRequest request;
  std::memset(&request, 0, sizeof request);
  std::string why;
  if (!tillface::BlockToRequest(block, year, &request, &why)) {
    Check(!why.empty());
  } else {
    Check(std::memchr(&request, '\0', sizeof request) == nullptr);
    Check(Digits(request.trans, 3) && Digits(request.amount, 12) && std::memcmp(request.lrc, "000", 3) == 0);
    Check(Digits(request.old_trace, 6) || Blank(request.old_trace, 6));
    Check(Digits(request.old_date, 8) || Blank(request.old_date, 8));
    Check(Digits(request.old_reference, 12) || std::memchr(request.old_reference, ' ', 12) != nullptr);
  }

  if (size >= sizeof block + 2 + sizeof(records::BankResponse)) {
    records::BankResponse response;
    std::memcpy(&response, data + sizeof block + 2, sizeof response);
    tillface::ResponseToBlock(response, &block);
    Check(Ended(block.resp_code) && Ended(block.amount) && Ended(block.card_no) && Ended(block.bank_code) &&
          Ended(block.mer_id) && Ended(block.ter_id) && Ended(block.batch_no) && Ended(block.trace_no) &&
          Ended(block.reference) && Ended(block.date) && Ended(block.time) && Ended(block.settle_date) &&
          Ended(block.auth_code) && Ended(block.resp_text) && Ended(block.y_amount) && Ended(block.yh_amount));
  }
  return 0;
}
