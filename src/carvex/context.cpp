#include "carvex/context.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "common/ini.h"
#include "common/text.h"

namespace carvex {

namespace {

using common::PutFixed;
using common::PutText;

// An amount field of `width` bytes without terminator: spaces among the
// characters kept become '0'.
void PutAmount(char* dst, size_t width, std::string_view src) {
  std::string digits(src.substr(0, common::GbkPrefixLength(src, width)));
  for (char& ch : digits) {
    if (ch == ' ') ch = '0';
  }
  common::SetFixedField(dst, width, digits);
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
  common::SetTextField(dst, N - 1, common::FieldText(src, M));
}

void StoreCardNo(TransContext& c, std::string_view field) {
  const size_t len = common::GbkPrefixLength(field, sizeof c.resF002 - 1);
  const std::string_view number = field.substr(0, len);
  c.lenF002 = static_cast<int32_t>(len);
  PutText(c.resF002, number);
  PutText(c.cardno, number);
  // The log never shows the whole number.
  char masked[sizeof c.resF002];
  PutText(masked, number);
  MaskCardNo(masked, c.lenF002);
  CV_LOG(common::kDebug, "gsCommdata.lenF002=[%d],gsCommdata.resF002=[%s],gsCommdata.cardno=[%s]", c.lenF002, masked,
         masked);
}

void StoreRemark(TransContext& c, std::string_view field) {
  PutFixed(c.remarkText, field);
  c.remarkLen = static_cast<int32_t>(3 + common::GbkPrefixLength(field, sizeof c.remarkText));
  CV_LOG(common::kDebug, "备注信息[%s][%d]", std::string(field).c_str(), c.remarkLen);
}

// A domestic card's number is masked: one without the foreign flag "1" and
// outside the foreign card organisations.
void MaskDomesticCardNo(TransContext& c) {
  if (c.foreignFlag[0] != '1' && !IsForeignCardOrg(std::string_view(c.cardOrg, sizeof c.cardOrg)) && c.lenF002 > 0) {
    MaskCardNo(c.resF002, c.lenF002);
  }
}

void StoreForeignFlag(TransContext& c, std::string_view field) {
  PutText(c.foreignFlag, field);
  MaskDomesticCardNo(c);
}

// Industry data, laid out by the message type of the terminal.
void StoreIndustry(TransContext& c, unsigned char pack_type, std::string_view field) {
  switch (pack_type) {
    case 0x04:
    case 0x21: PutText(c.industry2, field); break;
    case 0x05:
      if (field.substr(0, 2) == "04" || field.substr(0, 2) == "08") {
        PutText(c.industry1, field);
      } else {
        // The first 120 bytes and the next 119; the second part starts
        // where the first one ended, so a character is never split.
        const size_t first = common::GbkPrefixLength(field, 120);
        PutText(c.industry1, field.substr(0, first));
        PutText(c.industry2, field.substr(first));
      }
      break;
    default: break;
  }
}

void StoreCashierSerial(TransContext& c, std::string_view field) {
  PutFixed(c.cashierSerial, field);
  const std::string_view stored = common::FieldText(c.cashierSerial, sizeof c.cashierSerial);
  CV_LOG(common::kDebug, "收银流水号[%d][%s]", static_cast<int>(stored.size()), std::string(stored).c_str());
}

void StoreBatch(TransContext& c, std::string_view field) {
  std::memcpy(c.batchPrefix, "  ", sizeof c.batchPrefix);
  PutFixed(c.batchNo, field);
}

// MMDD, then hhmmss from where the date ended.
void StoreDateTime(TransContext& c, std::string_view field) {
  const size_t date = common::GbkPrefixLength(field, sizeof c.resF013);
  PutFixed(c.resF013, field.substr(0, date));
  PutFixed(c.resF012, field.substr(date));
}

// The card organisation starts the remark length over.
void StoreCardOrg(TransContext& c, std::string_view field) {
  PutFixed(c.cardOrg, field);
  c.remarkLen = 3;
}

// How a field of the 998 answer is stored into its span.
enum class Form : uint8_t {
  kNone,          // not kept
  kFixed,         // the span's bytes, no terminator
  kText,          // up to the span's width - 1 and a NUL
  kAmount,        // kFixed with spaces turned into '0'
  kTerminalText,  // kText, the span being in the terminal configuration
  kCardNo,        // the card number, masked for the log
  kBatch,         // the batch number behind two spaces
  kDateTime,      // the date, then the time
  kCardOrg,       // the card organisation; resets the remark length
  kForeignFlag,   // the flag, then masks a domestic card number
  kRemark,        // the remark and its length
  kIndustry,      // laid out by the terminal's message type
  kCashierSerial  // kFixed, logged
};

// A field of the 998 answer and the span it is stored into; the span of a
// form with a helper of its own names the member that helper fills first.
struct AnswerField {
  int n;
  size_t offset;
  size_t width;
  Form form;
};

// The span of context member m.
#define CONTEXT_SPAN(m) offsetof(TransContext, m), sizeof(TransContext::m)

// Field n of the 998 answer is k998Layout[n - 1].
constexpr AnswerField k998Layout[] = {
    {1, 0, 0, Form::kNone},
    {2, CONTEXT_SPAN(resF042), Form::kFixed},
    {3, CONTEXT_SPAN(resF041), Form::kFixed},
    {4, offsetof(TerminalConfig, MCHT_NAME), sizeof(TerminalConfig::MCHT_NAME), Form::kTerminalText},
    {5, 0, 0, Form::kNone},
    {6, CONTEXT_SPAN(acquirerCode), Form::kFixed},
    {7, CONTEXT_SPAN(issuerCode), Form::kFixed},
    {8, 0, 0, Form::kNone},
    {9, CONTEXT_SPAN(resF002), Form::kCardNo},
    {10, 0, 0, Form::kNone},
    {11, CONTEXT_SPAN(transName), Form::kText},
    {12, CONTEXT_SPAN(resF014), Form::kFixed},
    {13, CONTEXT_SPAN(batchNo), Form::kBatch},
    {14, CONTEXT_SPAN(resF011), Form::kFixed},
    {15, CONTEXT_SPAN(resF013), Form::kDateTime},
    {16, CONTEXT_SPAN(resF038), Form::kFixed},
    {17, CONTEXT_SPAN(resF037), Form::kFixed},
    {18, CONTEXT_SPAN(resF004), Form::kAmount},
    {19, CONTEXT_SPAN(reserved19), Form::kText},
    {20, CONTEXT_SPAN(reserved20), Form::kText},
    {21, CONTEXT_SPAN(reserved21), Form::kText},
    {22, CONTEXT_SPAN(cardOrg), Form::kCardOrg},
    {23, CONTEXT_SPAN(tc), Form::kText},
    {24, CONTEXT_SPAN(tvr), Form::kText},
    {25, CONTEXT_SPAN(tsi), Form::kText},
    {26, CONTEXT_SPAN(aid), Form::kText},
    {27, CONTEXT_SPAN(atc), Form::kText},
    {28, CONTEXT_SPAN(appLabel), Form::kText},
    {29, CONTEXT_SPAN(applName), Form::kText},
    {30, CONTEXT_SPAN(item30), Form::kText},
    {31, CONTEXT_SPAN(item31Amount), Form::kText},
    {32, CONTEXT_SPAN(foreignFlag), Form::kForeignFlag},
    {33, CONTEXT_SPAN(item33Flag), Form::kText},
    {34, CONTEXT_SPAN(remarkText), Form::kRemark},
    {35, CONTEXT_SPAN(industry1), Form::kIndustry},
    {36, offsetof(TransContext, resF999), 15, Form::kFixed},       // till number
    {37, offsetof(TransContext, resF999) + 15, 15, Form::kFixed},  // operator number
    {38, CONTEXT_SPAN(cashierSerial), Form::kCashierSerial},
    {39, CONTEXT_SPAN(resF015), Form::kFixed},
    {40, CONTEXT_SPAN(unprNum), Form::kText},
    {41, CONTEXT_SPAN(aip), Form::kText},
    {42, CONTEXT_SPAN(termCapa), Form::kText},
    {43, CONTEXT_SPAN(iad), Form::kText},
    {44, CONTEXT_SPAN(csn), Form::kText},
    {45, CONTEXT_SPAN(cvmr), Form::kText},
    {46, CONTEXT_SPAN(originalAmount), Form::kAmount},
    {47, CONTEXT_SPAN(bankDiscount), Form::kAmount},
    {48, CONTEXT_SPAN(merchantDiscount), Form::kAmount},
    {49, CONTEXT_SPAN(promoOperator), Form::kFixed},
    {50, CONTEXT_SPAN(promoService), Form::kFixed},
    {51, CONTEXT_SPAN(allianceTrace), Form::kFixed},
    {52, CONTEXT_SPAN(promoContent), Form::kFixed},
    {53, CONTEXT_SPAN(discountInfo), Form::kFixed},
    {54, CONTEXT_SPAN(pointAmount), Form::kAmount},
    {55, CONTEXT_SPAN(pointTrace), Form::kFixed},
    {56, CONTEXT_SPAN(pointRef), Form::kFixed},
    {57, CONTEXT_SPAN(schemeDiscount), Form::kFixed},
};

#undef CONTEXT_SPAN

// Every field in its place, every span within its structure.
constexpr bool LayoutValid() {
  for (size_t i = 0; i < std::size(k998Layout); ++i) {
    const AnswerField& f = k998Layout[i];
    if (f.n != static_cast<int>(i) + 1) return false;
    const size_t size = f.form == Form::kTerminalText ? sizeof(TerminalConfig) : sizeof(TransContext);
    if (f.offset + f.width > size) return false;
  }
  return true;
}
static_assert(std::size(k998Layout) == k998Fields && LayoutValid());

// `approved`: the configuration of an approved transaction, nullptr for
// one the pad confirmed.
void Fill(const TransContext& c, const TerminalConfig* approved, records::TransRecord* r) {
  if (approved != nullptr) TextToRecord(r->resp_code, c.resF039);
  FixedToRecord(r->amount, c.resF004, '0');
  CV_LOG(common::kDebug, "实际扣款金额gsFilein.amount=[%s]", r->amount);
  if (approved != nullptr) {
    FixedToRecord(r->Y_amount, c.originalAmount, '0');
    CV_LOG(common::kDebug, "原交易金额gsFilein.Y_amount=[%s]", r->Y_amount);
    FixedToRecord(r->YH_amount, c.merchantDiscount, '0');
    CV_LOG(common::kDebug, "优惠金额gsFilein.YH_amount=[%s]", r->YH_amount);
  }
  const common::CfgSnapshot cardbank(kCardBankIni);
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
  if (approved != nullptr) {
    PutText(r->done_flag, "01");
    TextToRecord(r->mcht_name, approved->MCHT_NAME);
  }
  // 19 spaces, then the card number over them.
  std::memset(r->card_no, ' ', sizeof r->card_no - 1);
  r->card_no[sizeof r->card_no - 1] = '\0';
  int32_t len = c.lenF002;
  if (len < 0) len = 0;
  if (len > static_cast<int32_t>(sizeof r->card_no - 1)) len = sizeof r->card_no - 1;
  const std::string_view number = common::FieldText(c.resF002, static_cast<size_t>(len));
  std::memcpy(r->card_no, number.data(), number.size());
  if (approved != nullptr) CV_LOG(common::kDebug, "F39=[%.2s],F04[%.12s]", c.resF039, c.resF004);
}

}  // namespace

bool IsForeignCardOrg(std::string_view org) {
  for (const char* foreign : {"VIS", "MCC", "MAE", "JCB", "DCC", "AEX"}) {
    if (org == foreign) return true;
  }
  return false;
}

void ClearTransContext(TransContext& context) { std::memset(&context, 0, sizeof context); }

void MaskCardNo(char* cardno, int n) {
  if (cardno == nullptr || n <= 10 || n >= 20) return;
  for (int i = 6; i < n - 4; ++i) cardno[i] = '*';
}

void Store998Field(TransContext& context, TerminalConfig& config, int n, std::string_view field) {
  if (n < 1 || n > k998Fields) return;
  field = field.substr(0, field.find('\0'));
  const AnswerField& f = k998Layout[n - 1];
  TransContext& c = context;
  char* const dst = reinterpret_cast<char*>(&c) + f.offset;
  switch (f.form) {
    case Form::kNone: break;
    case Form::kFixed: common::SetFixedField(dst, f.width, field); break;
    case Form::kText: common::SetTextField(dst, f.width - 1, field); break;
    case Form::kAmount: PutAmount(dst, f.width, field); break;
    case Form::kTerminalText:
      common::SetTextField(reinterpret_cast<char*>(&config) + f.offset, f.width - 1, field);
      break;
    case Form::kCardNo: StoreCardNo(c, field); break;
    case Form::kBatch: StoreBatch(c, field); break;
    case Form::kDateTime: StoreDateTime(c, field); break;
    case Form::kCardOrg: StoreCardOrg(c, field); break;
    case Form::kForeignFlag: StoreForeignFlag(c, field); break;
    case Form::kRemark: StoreRemark(c, field); break;
    case Form::kIndustry: StoreIndustry(c, config.PACK_TYPE, field); break;
    case Form::kCashierSerial: StoreCashierSerial(c, field); break;
  }
}

int Store998Answer(TransContext& context, TerminalConfig& config, const char* body, size_t len) {
  std::string_view rest = body != nullptr ? std::string_view(body, len) : std::string_view();
  bool more = true;  // a field starts at the front of `rest`
  for (int n = 1; n <= k998Fields; ++n) {
    if (!more) {
      // An answer that ends short never said the card is foreign: its
      // number is masked like a domestic one (again, when the flag came).
      MaskDomesticCardNo(context);
      return n;
    }
    const size_t fs = rest.find(common::kFs);
    Store998Field(context, config, n, rest.substr(0, fs));
    if (fs == std::string_view::npos) {
      more = false;
    } else {
      rest.remove_prefix(fs + 1);
    }
  }
  return 0;
}

void CopyRecordToContext(const records::TransRecord& record, TransContext& context) {
  TransContext& c = context;
  const std::string posid(common::FieldText(record.posid, sizeof record.posid - 1));
  const std::string operid(common::FieldText(record.operid, sizeof record.operid - 1));
  common::SetFixedField(c.resF999, 15, posid);
  common::SetFixedField(c.resF999 + 15, 15, operid);
  CV_LOG(common::kDebug, "resF999[%15s][%15s]", posid.c_str(), operid.c_str());
  PutText(c.oldReference, common::FieldText(record.old_reference, sizeof record.old_reference - 1));
  common::SetFixedField(c.slipExtra, sizeof record.slip_extra - 1,
                        common::FieldText(record.slip_extra, sizeof record.slip_extra - 1));
}

void FillConfirmedResult(const TransContext& context, records::TransRecord* record) { Fill(context, nullptr, record); }

void FillApprovedResult(const TransContext& context, const TerminalConfig& config, records::TransRecord* record) {
  Fill(context, &config, record);
}

}  // namespace carvex
