#include "carvex/context.h"

#include <cstring>
#include <string>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "common/ini.h"
#include "common/text.h"

namespace carvex {

TransContext gsCommdata;

namespace {

// A field of N bytes without terminator.
template <size_t N>
void Fixed(char (&dst)[N], std::string_view src) {
  hlp::SetFixedField(dst, N, src);
}

// A field that ends with a NUL.
template <size_t N>
void Text(char (&dst)[N], std::string_view src) {
  hlp::SetTextField(dst, N - 1, src);
}

// An amount: spaces among its first 12 characters become '0'.
void Amount(char (&dst)[12], std::string_view src) {
  char digits[12];
  const size_t n = hlp::GbkPrefixLength(src, sizeof digits);
  for (size_t i = 0; i < n; ++i) digits[i] = src[i] == ' ' ? '0' : src[i];
  Fixed(dst, std::string_view(digits, n));
}

// A record field of N - 1 characters from the first N - 1 bytes of a
// context field; each NUL among them becomes `nul`.
template <size_t N, size_t M>
void FixedToRecord(char (&dst)[N], const char (&src)[M], char nul) {
  static_assert(N >= 2 && N - 1 <= M);
  std::memcpy(dst, src, N - 1);
  for (size_t i = 0; i + 1 < N; ++i) {
    if (dst[i] == '\0') dst[i] = nul;
  }
  dst[N - 1] = '\0';
}

// A record field from a context field read as text (up to its first NUL),
// cut to the record field.
template <size_t N, size_t M>
void TextToRecord(char (&dst)[N], const char (&src)[M]) {
  hlp::SetTextField(dst, N - 1, hlp::FieldText(src, M));
}

void StoreCardNo(std::string_view field) {
  TransContext& c = gsCommdata;
  const size_t len = hlp::GbkPrefixLength(field, sizeof c.resF002 - 1);
  const std::string_view number = field.substr(0, len);
  c.lenF002 = static_cast<int32_t>(len);
  Text(c.resF002, number);
  Text(c.cardno, number);
  // The log never shows the whole number.
  char masked[sizeof c.resF002];
  Text(masked, number);
  MaskCardNo(masked, c.lenF002);
  CV_LOG(hlp::kDebug, "gsCommdata.lenF002=[%d],gsCommdata.resF002=[%s],gsCommdata.cardno=[%s]", c.lenF002, masked,
         masked);
}

void StoreRemark(std::string_view field) {
  TransContext& c = gsCommdata;
  Fixed(c.remarkText, field);
  c.remarkLen = static_cast<int32_t>(3 + hlp::GbkPrefixLength(field, sizeof c.remarkText));
  CV_LOG(hlp::kDebug, "备注信息[%s][%d]", std::string(field).c_str(), c.remarkLen);
}

void StoreForeignFlag(std::string_view field) {
  TransContext& c = gsCommdata;
  Text(c.foreignFlag, field);
  if (c.foreignFlag[0] != '1' && !IsForeignCardOrg(std::string_view(c.cardOrg, sizeof c.cardOrg)) && c.lenF002 > 0) {
    MaskCardNo(c.resF002, c.lenF002);
  }
}

// Industry data, laid out by the message type of the terminal.
void StoreIndustry(std::string_view field) {
  TransContext& c = gsCommdata;
  switch (gsTerminf.PACK_TYPE) {
    case 0x04:
    case 0x21: Text(c.industry2, field); break;
    case 0x05:
      if (field.substr(0, 2) == "04" || field.substr(0, 2) == "08") {
        Text(c.industry1, field);
      } else {
        // The first 120 bytes and the next 119; the second part starts
        // where the first one ended, so a character is never split.
        const size_t first = hlp::GbkPrefixLength(field, 120);
        Text(c.industry1, field.substr(0, first));
        Text(c.industry2, field.substr(first));
      }
      break;
    default: break;
  }
}

void StoreCashierSerial(std::string_view field) {
  TransContext& c = gsCommdata;
  Fixed(c.cashierSerial, field);
  const std::string_view stored = hlp::FieldText(c.cashierSerial, sizeof c.cashierSerial);
  CV_LOG(hlp::kDebug, "收银流水号[%d][%s]", static_cast<int>(stored.size()), std::string(stored).c_str());
}

void Fill(TransRecord* r, bool approved) {
  const TransContext& c = gsCommdata;
  if (approved) TextToRecord(r->resp_code, c.resF039);
  FixedToRecord(r->amount, c.resF004, '0');
  CV_LOG(hlp::kDebug, "实际扣款金额gsFilein.amount=[%s]", r->amount);
  if (approved) {
    FixedToRecord(r->Y_amount, c.originalAmount, '0');
    CV_LOG(hlp::kDebug, "原交易金额gsFilein.Y_amount=[%s]", r->Y_amount);
    FixedToRecord(r->YH_amount, c.merchantDiscount, '0');
    CV_LOG(hlp::kDebug, "优惠金额gsFilein.YH_amount=[%s]", r->YH_amount);
  }
  const hlp::CfgSnapshot cardbank(kCardBankIni);
  FixedToRecord(r->bank_code, c.issuerCode, ' ');
  GetBankName(cardbank, r->bank_code, std::string_view(c.issuerCode, sizeof c.issuerCode), r->bank_name);
  FixedToRecord(r->acq_code, c.acquirerCode, ' ');
  GetBankName(cardbank, r->acq_code, std::string_view(c.acquirerCode, sizeof c.acquirerCode), r->acq_name);
  TextToRecord(r->mer_id, c.resF042);
  TextToRecord(r->ter_id, c.resF041);
  FixedToRecord(r->batch_no, c.batchNo, ' ');
  TextToRecord(r->trace_no, c.resF011);
  FixedToRecord(r->refdata, c.resF037, ' ');
  TextToRecord(r->txndate, c.resF013);
  TextToRecord(r->txntime, c.resF012);
  TextToRecord(r->settle_date, c.resF015);
  TextToRecord(r->authcode, c.resF038);
  TextToRecord(r->expiry, c.resF014);
  TextToRecord(r->slip_extra, c.slipExtra);
  if (approved) {
    Text(r->done_flag, "01");
    TextToRecord(r->mcht_name, gsTerminf.MCHT_NAME);
  }
  // 19 spaces, then the card number over them.
  std::memset(r->card_no, ' ', sizeof r->card_no - 1);
  r->card_no[sizeof r->card_no - 1] = '\0';
  int32_t len = c.lenF002;
  if (len < 0) len = 0;
  if (len > static_cast<int32_t>(sizeof r->card_no - 1)) len = sizeof r->card_no - 1;
  const std::string_view number = hlp::FieldText(c.resF002, static_cast<size_t>(len));
  std::memcpy(r->card_no, number.data(), number.size());
  if (approved) CV_LOG(hlp::kDebug, "F39=[%.2s],F04[%.12s]", c.resF039, c.resF004);
}

}  // namespace

bool IsForeignCardOrg(std::string_view org) {
  for (const char* foreign : {"VIS", "MCC", "MAE", "JCB", "DCC", "AEX"}) {
    if (org == foreign) return true;
  }
  return false;
}

void ClearTransContext() { std::memset(&gsCommdata, 0, sizeof gsCommdata); }

void MaskCardNo(char* cardno, int n) {
  if (cardno == nullptr || n <= 10 || n >= 20) return;
  for (int i = 6; i < n - 4; ++i) cardno[i] = '*';
}

void Store998Field(int n, std::string_view field) {
  field = field.substr(0, field.find('\0'));
  TransContext& c = gsCommdata;
  switch (n) {
    case 2: Fixed(c.resF042, field); break;
    case 3: Fixed(c.resF041, field); break;
    case 4: Text(gsTerminf.MCHT_NAME, field); break;
    case 6: Fixed(c.acquirerCode, field); break;
    case 7: Fixed(c.issuerCode, field); break;
    case 9: StoreCardNo(field); break;
    case 11: Text(c.transName, field); break;
    case 12: Fixed(c.resF014, field); break;
    case 13:
      std::memcpy(c.batchPrefix, "  ", sizeof c.batchPrefix);
      Fixed(c.batchNo, field);
      break;
    case 14: Fixed(c.resF011, field); break;
    case 15: {
      // MMDD, then hhmmss from where the date ended.
      const size_t date = hlp::GbkPrefixLength(field, sizeof c.resF013);
      Fixed(c.resF013, field.substr(0, date));
      Fixed(c.resF012, field.substr(date));
      break;
    }
    case 16: Fixed(c.resF038, field); break;
    case 17: Fixed(c.resF037, field); break;
    case 18: Amount(c.resF004, field); break;
    case 19: Text(c.reserved19, field); break;
    case 20: Text(c.reserved20, field); break;
    case 21: Text(c.reserved21, field); break;
    case 22:
      Fixed(c.cardOrg, field);
      c.remarkLen = 3;
      break;
    case 23: Text(c.tc, field); break;
    case 24: Text(c.tvr, field); break;
    case 25: Text(c.tsi, field); break;
    case 26: Text(c.aid, field); break;
    case 27: Text(c.atc, field); break;
    case 28: Text(c.appLabel, field); break;
    case 29: Text(c.applName, field); break;
    case 30: Text(c.item30, field); break;
    case 31: Text(c.item31Amount, field); break;
    case 32: StoreForeignFlag(field); break;
    case 33: Text(c.item33Flag, field); break;
    case 34: StoreRemark(field); break;
    case 35: StoreIndustry(field); break;
    case 36: hlp::SetFixedField(c.resF999, 15, field); break;
    case 37: hlp::SetFixedField(c.resF999 + 15, 15, field); break;
    case 38: StoreCashierSerial(field); break;
    case 39: Fixed(c.resF015, field); break;
    case 40: Text(c.unprNum, field); break;
    case 41: Text(c.aip, field); break;
    case 42: Text(c.termCapa, field); break;
    case 43: Text(c.iad, field); break;
    case 44: Text(c.csn, field); break;
    case 45: Text(c.cvmr, field); break;
    case 46: Amount(c.originalAmount, field); break;
    case 47: Amount(c.bankDiscount, field); break;
    case 48: Amount(c.merchantDiscount, field); break;
    case 49: Fixed(c.promoOperator, field); break;
    case 50: Fixed(c.promoService, field); break;
    case 51: Fixed(c.allianceTrace, field); break;
    case 52: Fixed(c.promoContent, field); break;
    case 53: Fixed(c.discountInfo, field); break;
    case 54: Amount(c.pointAmount, field); break;
    case 55: Fixed(c.pointTrace, field); break;
    case 56: Fixed(c.pointRef, field); break;
    case 57: Fixed(c.schemeDiscount, field); break;
    default: break;  // 1, 5, 8 and 10 carry nothing the engine keeps
  }
}

int Store998Answer(const char* body, size_t len) {
  std::string_view rest = body != nullptr ? std::string_view(body, len) : std::string_view();
  bool more = true;  // a field starts at the front of `rest`
  for (int n = 1; n <= k998Fields; ++n) {
    if (!more) return n;
    const size_t fs = rest.find(hlp::kFs);
    Store998Field(n, rest.substr(0, fs));
    if (fs == std::string_view::npos) {
      more = false;
    } else {
      rest.remove_prefix(fs + 1);
    }
  }
  return 0;
}

void CopyRecordToContext(const TransRecord& record) {
  TransContext& c = gsCommdata;
  const std::string posid(hlp::FieldText(record.posid, sizeof record.posid - 1));
  const std::string operid(hlp::FieldText(record.operid, sizeof record.operid - 1));
  hlp::SetFixedField(c.resF999, 15, posid);
  hlp::SetFixedField(c.resF999 + 15, 15, operid);
  CV_LOG(hlp::kDebug, "resF999[%15s][%15s]", posid.c_str(), operid.c_str());
  Text(c.oldReference, hlp::FieldText(record.old_reference, sizeof record.old_reference - 1));
  hlp::SetFixedField(c.slipExtra, sizeof record.slip_extra - 1,
                     hlp::FieldText(record.slip_extra, sizeof record.slip_extra - 1));
}

void FillConfirmedResult(TransRecord* record) { Fill(record, false); }

void FillApprovedResult(TransRecord* record) { Fill(record, true); }

}  // namespace carvex
