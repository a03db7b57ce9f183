/*
 * Converts between the till's TransBlock and the fixed-width BankRequest and BankResponse records
 * that AllinOne of allgate exchanges, and makes that call. BlockToRequest checks the block's
 * NUL-ended input slots and builds a blank-padded request, with numbers zero-padded on the left.
 * CallAllinOne loads allgate from the given folder, calls AllinOne once and unloads the library
 * again. ResponseToBlock copies chosen response fields back with trailing blanks dropped, and
 * FailureResponse builds a response carrying only a code and a text for the paths that never reach
 * AllinOne.
 */
#include "tillface/forward.h"

#include <cstdio>
#include <cstring>

#include <allgate.h>

#include "build_config.h"
#include "common/text.h"
#include "platform/dynlib.h"
#include "platform/files.h"

namespace tillface {

using records::BankRequest;
using records::BankResponse;
using records::TransBlock;

namespace {

// The text of a NUL-ended slot; false when the slot holds no NUL.
bool SlotText(const char* slot, size_t size, std::string* out) {
  // A slot without a NUL anywhere in its `size` bytes is refused rather than read past its end.
  const void* nul = std::memchr(slot, 0, size);
  if (nul == nullptr) return false;
  out->assign(slot, static_cast<const char*>(nul) - slot);
  return true;
}

bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void Put(char* slot, size_t width, const char* src) {
  size_t n = width;
  while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == 0)) --n;
  common::SetTextField(slot, width, std::string_view(src, n));
}

}  // namespace

bool BlockToRequest(const records::TransBlock& b, int year, records::BankRequest* req, std::string* why) {
  // The type must fit the three-digit code written below, hence the 0..999 check.
  int32_t type = records::GetTransType(b);
  std::string amount, oper, voucher, date, reference, lumo;
  bool ok = SlotText(b.amount, sizeof b.amount, &amount) && SlotText(b.oper, sizeof b.oper, &oper) &&
            SlotText(b.old_voucher, sizeof b.old_voucher, &voucher) && SlotText(b.old_date, sizeof b.old_date, &date) &&
            SlotText(b.old_reference, sizeof b.old_reference, &reference) && SlotText(b.lumo_code, 51, &lumo);
  if (!ok) {
    *why = "交易数据超长";
    return false;
  }
  // AllDigits is true for an empty text, so empty amount, voucher, date or reference fields pass;
  // the operator text is not checked for digits.
  if (type < 0 || type > 999 || !AllDigits(amount) || !AllDigits(voucher) || !AllDigits(date) ||
      !AllDigits(reference)) {
    *why = "交易数据无效";
    return false;
  }
  std::memset(req, ' ', sizeof *req);
  char code[8];
  // Zero-padded to three digits: type 7 gives "007".
  std::snprintf(code, sizeof code, "%03d", static_cast<int>(type));
  common::SetBlankBytes(req->trans, 3, code);
  // The last byte of the till slot is left out, as it holds the NUL.
  common::SetBlankBytes(req->posid, 8, std::string(common::FieldText(b.till, sizeof b.till - 1)));
  common::SetBlankBytes(
      req->operid, 8,
      std::string(common::GbkPrefixLength(oper, 8) < oper.size() ? oper.substr(0, common::GbkPrefixLength(oper, 8))
                                                                 : oper));
  // Left-padded with zeros to 12: "1230" becomes "000000001230".
  common::SetBlankBytes(req->amount, 12, std::string(12 - amount.size(), '0') + amount);
  if (!date.empty()) {
    char y[8];
    // The four-digit year, then the date padded to four: "315" becomes the year followed by
    // "0315". An empty date leaves the field blank.
    std::snprintf(y, sizeof y, "%04d", year % 10000);
    common::SetBlankBytes(req->old_date, 8,
                          std::string(y) + std::string(4 - std::min<size_t>(date.size(), 4), '0') + date);
  }
  common::SetBlankBytes(req->old_reference, 12, reference);
  // "42" becomes "000042"; an empty voucher leaves the blanks from the memset.
  if (!voucher.empty()) common::SetBlankBytes(req->old_trace, 6, std::string(6 - voucher.size(), '0') + voucher);
  common::SetBlankBytes(req->lrc, 3, "000");
  common::SetBlankBytes(req->lumoCode, 50, lumo);
  return true;
}

void ResponseToBlock(const records::BankResponse& r, records::TransBlock* b) {
  Put(b->resp_code, 2, r.resp_code);
  Put(b->amount, 12, r.amount);
  Put(b->card_no, 19, r.card_no);
  Put(b->bank_code, 4, r.bank_code);
  Put(b->mer_id, 15, r.mer_id);
  Put(b->ter_id, 8, r.ter_id);
  Put(b->batch_no, 6, r.batch_no);
  Put(b->trace_no, 6, r.trace_no);
  Put(b->reference, 12, r.refdata);
  Put(b->date, 4, r.txndate);
  Put(b->time, 6, r.txntime);
  Put(b->settle_date, 4, r.settle_date);
  Put(b->auth_code, 6, r.authcode);
  Put(b->resp_text, 40, r.resp_chin);
  Put(b->y_amount, 12, r.Y_amount);
  Put(b->yh_amount, 12, r.YH_amount);
}

void FailureResponse(const records::BankRequest* req, const char* code, const char* text, records::BankResponse* r) {
  std::memset(r, ' ', sizeof *r);
  common::SetBlankBytes(r->resp_code, 2, code);
  std::string t = text;
  common::SetBlankBytes(r->resp_chin, 40, t.substr(0, common::GbkPrefixLength(t, 40)));
  // The lrc is echoed only when a request is given; otherwise it stays blank.
  if (req != nullptr) std::memcpy(r->lrc, req->lrc, 3);
}

bool CallAllinOne(const std::string& dir, const char* request, char* response) {
  // The library's file name is built from the platform's shared-library prefix and suffix.
  std::string path = platform::JoinPath(dir, VEK_SHLIB_PREFIX "allgate" VEK_SHLIB_SUFFIX);
  void* lib = platform::OpenLibrary(path);
  auto fn = lib ? reinterpret_cast<AllinOneFn>(platform::FindSymbol(lib, "AllinOne")) : nullptr;
  if (fn == nullptr) {
    platform::CloseLibrary(lib);
    FailureResponse(reinterpret_cast<const records::BankRequest*>(request), "ER", "加载allgate失败",
                    reinterpret_cast<records::BankResponse*>(response));
    return false;
  }
  // AllinOne's own return value is not looked at; its outcome is only in the response.
  fn(request, response);
  platform::CloseLibrary(lib);
  return true;
}

}  // namespace tillface
