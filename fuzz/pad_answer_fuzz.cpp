// The PIN pad's answer to instruction 998 arrives on a serial line and may
// hold anything. Storing it must stay inside the target of every field,
// keep the NUL of every text field, mask card numbers as the rules say, and
// the record filled from the result must stay inside its fields too.
//
// The body of an ACK or NAK gives the response code (its second field) and
// text (its third, or rsp.ini's text for the code when that is at most two
// characters long), each cut to its field.
//
// Input: one byte choosing PACK_TYPE, one byte choosing the mode (bit 0
// one field, else bit 1 an ACK/NAK body, else a whole answer), the rest is
// the answer body (FS-separated fields) or, in single-field mode, a field
// number byte and the field itself. rsp.ini is kept in memory, in the
// current folder (memory_files.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "records/trans_record.h"
#include "common/log.h"
#include "common/text.h"
#include "memory_files.h"

namespace {

// The call state the code under test reads and writes.
carvex::CallState call;

using carvex::TransContext;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Span {
  size_t offset;
  size_t size;
};
#define SPAN(m) \
  Span { offsetof(TransContext, m), sizeof(TransContext::m) }

// Where field n may write; an empty span ends a list.
void TargetsOf(int n, Span (&out)[3]) {
  for (Span& s : out) s = Span{0, 0};
  switch (n) {
    case 2: out[0] = SPAN(resF042); break;
    case 3: out[0] = SPAN(resF041); break;
    case 6: out[0] = SPAN(acquirerCode); break;
    case 7: out[0] = SPAN(issuerCode); break;
    case 9:
      out[0] = SPAN(lenF002);
      out[1] = SPAN(resF002);
      out[2] = SPAN(cardno);
      break;
    case 11: out[0] = SPAN(transName); break;
    case 12: out[0] = SPAN(resF014); break;
    case 13:
      out[0] = SPAN(batchPrefix);
      out[1] = SPAN(batchNo);
      break;
    case 14: out[0] = SPAN(resF011); break;
    case 15:
      out[0] = SPAN(resF013);
      out[1] = SPAN(resF012);
      break;
    case 16: out[0] = SPAN(resF038); break;
    case 17: out[0] = SPAN(resF037); break;
    case 18: out[0] = SPAN(resF004); break;
    case 19: out[0] = SPAN(reserved19); break;
    case 20: out[0] = SPAN(reserved20); break;
    case 21: out[0] = SPAN(reserved21); break;
    case 22:
      out[0] = SPAN(cardOrg);
      out[1] = SPAN(remarkLen);
      break;
    case 23: out[0] = SPAN(tc); break;
    case 24: out[0] = SPAN(tvr); break;
    case 25: out[0] = SPAN(tsi); break;
    case 26: out[0] = SPAN(aid); break;
    case 27: out[0] = SPAN(atc); break;
    case 28: out[0] = SPAN(appLabel); break;
    case 29: out[0] = SPAN(applName); break;
    case 30: out[0] = SPAN(item30); break;
    case 31: out[0] = SPAN(item31Amount); break;
    case 32:
      out[0] = SPAN(foreignFlag);
      out[1] = SPAN(resF002);
      break;
    case 33: out[0] = SPAN(item33Flag); break;
    case 34:
      out[0] = SPAN(remarkLen);
      out[1] = SPAN(remarkText);
      break;
    case 35:
      out[0] = SPAN(industry1);
      out[1] = SPAN(industry2);
      break;
    case 36: out[0] = Span{offsetof(TransContext, resF999), 15}; break;
    case 37: out[0] = Span{offsetof(TransContext, resF999) + 15, 15}; break;
    case 38: out[0] = SPAN(cashierSerial); break;
    case 39: out[0] = SPAN(resF015); break;
    case 40: out[0] = SPAN(unprNum); break;
    case 41: out[0] = SPAN(aip); break;
    case 42: out[0] = SPAN(termCapa); break;
    case 43: out[0] = SPAN(iad); break;
    case 44: out[0] = SPAN(csn); break;
    case 45: out[0] = SPAN(cvmr); break;
    case 46: out[0] = SPAN(originalAmount); break;
    case 47: out[0] = SPAN(bankDiscount); break;
    case 48: out[0] = SPAN(merchantDiscount); break;
    case 49: out[0] = SPAN(promoOperator); break;
    case 50: out[0] = SPAN(promoService); break;
    case 51: out[0] = SPAN(allianceTrace); break;
    case 52: out[0] = SPAN(promoContent); break;
    case 53: out[0] = SPAN(discountInfo); break;
    case 54: out[0] = SPAN(pointAmount); break;
    case 55: out[0] = SPAN(pointTrace); break;
    case 56: out[0] = SPAN(pointRef); break;
    case 57: out[0] = SPAN(schemeDiscount); break;
    default: break;
  }
}

// One field over a context full of a marker byte: only its targets change.
void SingleField(int n, std::string_view field) {
  std::memset(&call.context, 0xA5, sizeof call.context);
  const TransContext before = call.context;
  const carvex::TerminalConfig config_before = call.config;
  carvex::Store998Field(call.context, call.config, n, field);

  Span spans[3];
  TargetsOf(n, spans);
  const auto* now = reinterpret_cast<const unsigned char*>(&call.context);
  const auto* was = reinterpret_cast<const unsigned char*>(&before);
  for (size_t i = 0; i < sizeof call.context; ++i) {
    if (now[i] == was[i]) continue;
    bool allowed = false;
    for (const Span& s : spans) allowed |= i >= s.offset && i < s.offset + s.size;
    Check(allowed);
  }
  if (n == 4) {
    Check(call.config.MCHT_NAME[sizeof call.config.MCHT_NAME - 1] == '\0');
    Check(std::memcmp(call.config.MCHT_E_NAME, config_before.MCHT_E_NAME, sizeof call.config.MCHT_E_NAME) == 0);
  } else {
    Check(std::memcmp(&call.config, &config_before, sizeof call.config) == 0);
  }
}

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return field[N - 1] == '\0';
}

// A whole answer over a cleared context, as in a call.
void WholeAnswer(const char* body, size_t len) {
  carvex::ClearTransContext(call.context);
  const int r = carvex::Store998Answer(call.context, call.config, body, len);
  Check(r == 0 || (r >= 2 && r <= carvex::k998Fields));

  const TransContext& c = call.context;
  Check(c.lenF002 >= 0 && c.lenF002 <= 19);
  Check(std::strlen(c.cardno) == static_cast<size_t>(c.lenF002));
  Check(c.remarkLen == 0 || (c.remarkLen >= 3 && c.remarkLen <= 99));
  Check(Terminated(c.PACK_ID) && Terminated(c.resF002) && Terminated(c.transName) && Terminated(c.reserved19) &&
        Terminated(c.reserved20) && Terminated(c.reserved21) && Terminated(c.tc) && Terminated(c.tvr) &&
        Terminated(c.tsi) && Terminated(c.aid) && Terminated(c.atc) && Terminated(c.appLabel) &&
        Terminated(c.applName) && Terminated(c.item30) && Terminated(c.item31Amount) && Terminated(c.foreignFlag) &&
        Terminated(c.item33Flag) && Terminated(c.oldReference) && Terminated(c.industry1) && Terminated(c.industry2) &&
        Terminated(c.cardno) && Terminated(c.unprNum) && Terminated(c.aip) && Terminated(c.termCapa) &&
        Terminated(c.iad) && Terminated(c.csn) && Terminated(c.cvmr) && Terminated(call.config.MCHT_NAME));

  // The stored number is the received one, masked unless the card is
  // foreign; an answer that ends before the foreign flag never said so.
  const int n = c.lenF002;
  const bool masked = c.foreignFlag[0] != '1' && !carvex::IsForeignCardOrg(std::string_view(c.cardOrg, 3)) && n > 10;
  for (int i = 0; i < n; ++i) {
    const bool hidden = masked && i >= 6 && i < n - 4;
    Check(c.resF002[i] == (hidden ? '*' : c.cardno[i]));
  }

  // The record filled from whatever was stored stays inside its fields.
  records::TransRecord record;
  std::memset(&record, 0x5A, sizeof record);
  carvex::FillApprovedResult(call.context, call.config, &record);
  Check(Terminated(record.resp_code) && Terminated(record.amount) && Terminated(record.bank_code) &&
        Terminated(record.bank_name) && Terminated(record.mer_id) && Terminated(record.ter_id) &&
        Terminated(record.batch_no) && Terminated(record.trace_no) && Terminated(record.refdata) &&
        Terminated(record.txndate) && Terminated(record.txntime) && Terminated(record.settle_date) &&
        Terminated(record.authcode) && Terminated(record.acq_code) && Terminated(record.acq_name) &&
        Terminated(record.expiry) && Terminated(record.done_flag) && Terminated(record.mcht_name) &&
        Terminated(record.Y_amount) && Terminated(record.YH_amount) && Terminated(record.slip_extra));
  Check(std::strlen(record.card_no) == 19 && std::strlen(record.amount) == 12 && std::strlen(record.bank_name) == 8);
}

// Field n (from 1) of an FS-separated body, up to its first NUL.
std::string FsField(std::string_view body, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = body.find(common::kFs, start);
    if (start == std::string_view::npos) return std::string();
    ++start;
  }
  const std::string_view field = body.substr(start, body.find(common::kFs, start) - start);
  return std::string(field.substr(0, field.find('\0')));
}

// `text` is `field` cut to at most `width` bytes, at most one byte short of
// that (a double-byte character is not split).
bool CutOf(const char* text, const std::string& field, size_t width) {
  const size_t n = std::strlen(text);
  const size_t want = field.size() < width ? field.size() : width;
  return field.compare(0, n, text) == 0 && n <= want && n + 1 >= want;
}

void Response(std::string_view body) {
  static const bool rsp = [] {
    fuzzfiles::Put(fuzzfiles::InMemory("rsp.ini"), "[RETCODE]\r\n00=APPROVED\r\n");
    return true;
  }();
  (void)rsp;
  std::memset(&call.record, 0x5A, sizeof call.record);
  std::memset(call.context.resF039, 0x5A, sizeof call.context.resF039);
  carvex::TakeResponse(call.record, call.context, reinterpret_cast<const uint8_t*>(body.data()),
                       static_cast<int>(body.size()));

  const records::TransRecord& r = call.record;
  Check(Terminated(r.resp_code) && Terminated(r.resp_chin));
  Check(CutOf(r.resp_code, FsField(body, 2), 2));
  const size_t code_len = std::strlen(r.resp_code);
  Check(std::memcmp(call.context.resF039, r.resp_code, code_len) == 0);
  for (size_t i = code_len; i < sizeof call.context.resF039; ++i) Check(call.context.resF039[i] == '\0');
  const std::string text = FsField(body, 3);
  const char* const looked_up = std::strcmp(r.resp_code, "00") == 0 ? "APPROVED" : "其它错误";
  if (text.size() >= 4) {
    Check(CutOf(r.resp_chin, text, 40));
  } else if (text.size() <= 2) {
    Check(std::strcmp(r.resp_chin, looked_up) == 0);
  } else {
    Check(CutOf(r.resp_chin, text, 40) || std::strcmp(r.resp_chin, looked_up) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool init = [] {
    // Lines are formatted (to exercise them) and dropped, never written.
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(6, 6);
    common::LibraryLog().set_sink([](const std::string&) {});
    return true;
  }();
  (void)init;

  static const unsigned char kPackTypes[] = {0x04, 0x05, 0x21};
  std::memset(&call.config, 0, sizeof call.config);
  call.config.PACK_TYPE = data[0] < 0xF0 ? kPackTypes[data[0] % 3] : data[0];
  const char* rest = reinterpret_cast<const char*>(data + 2);
  const size_t rest_len = size - 2;

  if (data[1] & 1) {
    if (rest_len >= 1) {
      SingleField(static_cast<unsigned char>(rest[0]) % 60, std::string_view(rest + 1, rest_len - 1));
    }
  } else if (data[1] & 2) {
    Response(std::string_view(rest, rest_len));
  } else {
    WholeAnswer(rest, rest_len);
  }
  return 0;
}
