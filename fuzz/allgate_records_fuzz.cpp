// A till's request and the engine's record may hold any bytes. The
// translation stays inside both records, gives an engine record whose
// fields all end in a NUL, and a response without NULs that echoes lrc and
// never shows the middle of a card number.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "records/bank_records.h"
#include "allgate/mapping.h"
#include "records/trans_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(records::BankRequest) + sizeof(records::TransRecord)) return 0;
  records::BankRequest q;
  std::memcpy(&q, data, sizeof q);
  records::TransRecord engine;
  std::memcpy(&engine, data + sizeof q, sizeof engine);

  records::TransRecord r;
  allgate::FillTransRecord(q, &r);
  const char* rec = reinterpret_cast<const char*>(&r);
  // Every field of the record holds N characters and a NUL; the NULs stand
  // at fixed places: after tratype, amount, old_date, old_trace, lumoCode.
  if (rec[3] != '\0' || rec[19] != '\0' || rec[109] != '\0' || rec[123] != '\0' || rec[174] != '\0') std::abort();
  (void)allgate::AmountAcceptable(q.amount);

  records::BankResponse out;
  std::memset(&out, ' ', sizeof out);
  allgate::FillResponse(engine, &out);
  allgate::FinishResponse(&q, &out);
  const char* bytes = reinterpret_cast<const char*>(&out);
  if (std::memchr(bytes, '\0', sizeof out) != nullptr) std::abort();
  if (std::memcmp(out.lrc, q.lrc, 3) != 0 && std::memchr(q.lrc, '\0', 3) == nullptr) std::abort();
  const size_t len = strnlen(engine.card_no, 19);
  for (size_t i = len >= 10 ? 6 : 0; i + 4 < len; ++i) {
    if (out.card_no[i] != '*') std::abort();
  }
  return 0;
}
