/*
 * Translates between the till's fixed-width request and response records and the engine's
 * TransRecord. AmountAcceptable is checked first, then FillTransRecord builds the record for
 * vek_bankpos. FillResponse copies the engine's result back with the card masked and the texts
 * filled in. SetStop writes the codes when allgate ends a call itself, and FinishResponse is the
 * last step before the caller's bytes are written.
 */
#include "allgate/mapping.h"

#include <cstring>
#include <string>

#include "allgate/allgate_log.h"
#include "allgate/settings.h"
#include "common/text.h"

namespace allgate {

namespace {

// `width` bytes of a request field into an engine field of width + 1 bytes;
// a NUL in the source ends the text there, as the engine reads it.
template <size_t N>
void Put(char (&dst)[N], const char* src, size_t width) {
  // With N of 0, the N - 1 below would wrap around.
  static_assert(N >= 1);
  // Clamped so that a wide source cannot overrun the field: with N 4 and width 5, only 3 bytes are
  // copied.
  if (width > N - 1) width = N - 1;
  std::memcpy(dst, src, width);
  // The last byte is always NUL; a shorter copy is also terminated, because FillTransRecord zeroes
  // the record first.
  dst[N - 1] = '\0';
}

bool Blank(char c) { return c == ' ' || c == '\0'; }

}  // namespace

void FillTransRecord(const records::BankRequest& request, records::TransRecord* record) {
  // Zeroed first, so every field that Put fills short ends in NULs, and every unmapped field reads
  // as empty to the engine.
  std::memset(record, 0, sizeof *record);
  Put(record->tratype, request.trans, sizeof request.trans);
  // If the engine leaves resp_code untouched, FillResponse passes this "ER" on.
  std::memcpy(record->resp_code, "ER", 2);
  Put(record->amount, request.amount, sizeof request.amount);
  Put(record->operid, request.operid, sizeof request.operid);
  Put(record->posid, request.posid, sizeof request.posid);
  Put(record->old_reference, request.old_reference, sizeof request.old_reference);
  // Skips the first four characters, so an 8-character ABCDEFGH gives the engine EFGH.
  Put(record->old_date, request.old_date + 4, 4);
  Put(record->old_trace, request.old_trace, sizeof request.old_trace);
  Put(record->lumoCode, request.lumoCode, sizeof request.lumoCode);
}

size_t MaskCardForResponse(const char* engine_card_no, char* response_card_no) {
  const size_t len = strnlen(engine_card_no, 19);
  if (len == 0) return 0;
  std::memcpy(response_card_no, engine_card_no, len);
  // Characters shown from the front: six, none for a short number.
  const size_t head = len >= 10 ? 6 : 0;
  // With 16 digits, positions 6 to 11 are masked. With 9 digits, positions 0 to 4 are masked. With
  // 10 digits head equals tail, and with fewer than 4 digits tail is 0, so nothing is masked in
  // either case.
  const size_t tail = len >= 4 ? len - 4 : 0;
  for (size_t i = head; i < tail; ++i) response_card_no[i] = '*';
  return len;
}

bool AmountAcceptable(const char* amount) {
  bool digits = true;
  bool blank = true;
  // All 12 bytes are read, so the field must be that wide. Digits followed by spaces are neither
  // all digits nor all blank, so they are refused.
  for (size_t i = 0; i < 12; ++i) {
    if (amount[i] < '0' || amount[i] > '9') digits = false;
    if (!Blank(amount[i])) blank = false;
  }
  return digits || blank;
}

void FillResponse(const records::TransRecord& r, records::BankResponse* out) {
  std::memcpy(out->resp_code, r.resp_code, sizeof out->resp_code);
  std::memcpy(out->bank_code, r.bank_code, sizeof out->bank_code);
  // An empty card number leaves card_no as it was, which is the spaces RunAllinOne put there.
  if (MaskCardForResponse(r.card_no, out->card_no) == 0) AG_LOG(common::kError, "卡号长度=[%d]", 0);
  std::memcpy(out->trace_no, r.trace_no, sizeof out->trace_no);
  std::memcpy(out->amount, r.amount, sizeof out->amount);
  // The engine's text is used when at least 3 bytes come before a NUL in all but its last byte; an
  // empty or shorter text gives way to rsp.ini's text.
  if (strnlen(r.resp_chin, sizeof r.resp_chin - 1) >= 3) {
    std::memcpy(out->resp_chin, r.resp_chin, sizeof out->resp_chin);
  } else {
    std::string code(common::FieldText(r.resp_code, 2));
    common::SetBlankField(out->resp_chin, sizeof out->resp_chin, RspText(code));
  }
  std::memcpy(out->mer_id, r.mer_id, sizeof out->mer_id);
  std::memcpy(out->ter_id, r.ter_id, sizeof out->ter_id);
  std::memcpy(out->batch_no, r.batch_no, sizeof out->batch_no);
  std::memcpy(out->txndate, r.txndate, sizeof out->txndate);
  std::memcpy(out->txntime, r.txntime, sizeof out->txntime);
  std::memcpy(out->refdata, r.refdata, sizeof out->refdata);
  std::memcpy(out->authcode, r.authcode, sizeof out->authcode);
  std::memcpy(out->settle_date, r.settle_date, sizeof out->settle_date);
  std::memcpy(out->Y_amount, r.Y_amount, sizeof out->Y_amount);
  std::memcpy(out->YH_amount, r.YH_amount, sizeof out->YH_amount);
  // A space-padded amount such as "   100" becomes "000100".
  for (char& c : out->Y_amount) {
    if (c == ' ') c = '0';
  }
  for (char& c : out->YH_amount) {
    if (c == ' ') c = '0';
  }
}

void FinishResponse(const records::BankRequest* request, records::BankResponse* response) {
  // Without a request, lrc keeps what it held.
  if (request != nullptr) std::memcpy(response->lrc, request->lrc, sizeof response->lrc);
  // This runs last and over the whole record, so NULs copied from any engine field reach the till
  // as spaces.
  common::NulsToSpaces(reinterpret_cast<char*>(response), sizeof *response);
}

void SetStop(records::BankResponse* response, const char* resp_code, const char* resp_chin) {
  common::SetBlankField(response->resp_code, sizeof response->resp_code, resp_code);
  common::SetBlankField(response->resp_chin, sizeof response->resp_chin, resp_chin);
}

}  // namespace allgate
