#include "carvex/print_data.h"

#include <cstdio>
#include <cstring>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "common/card_mask.h"
#include "common/ini.h"
#include "common/text.h"

namespace carvex {

const char* const kErpTagKeys[kErpTagCount] = {
    "MerNo",         "TerNo",
    "TransCardNo",   "TransAmount",
    "TraceNo",       "BatchNo",
    "DateTime",      "ReferenceNo",
    "AuthCode",      "TransType",
    "IssueBank",     "AcqBank",
    "OldAmount",     "BankDiscount",
    "MerDiscount",   "ActOper",
    "ActOperCustom", "LMTrace",
    "ActContent",    "DiscountInfo",
    "PointAmount",   "PointTransTrace",
    "PointTransRef", "QarnetDiscountInfo",
    "SettleDate",    "TC",
    "TVR",           "CSN",
    "APP LABEL",     "AID",
    "TSI",           "ATC",
    "UNPR NUM",      "AIP",
    "TermCap",       "IAD",
    "CVMR",          "MerName",
    "BranchName",
};

namespace {

// Indexes into ErpTagTable::tags.
enum Tag {
  kMerNo = 0,
  kTerNo,
  kTransCardNo,
  kTransAmount,
  kTraceNo,
  kBatchNo,
  kDateTime,
  kReferenceNo,
  kAuthCode,
  kTransType,
  kIssueBank,
  kAcqBank,
  kOldAmount,
  kBankDiscount,
  kMerDiscount,
  kActOper,
  kActOperCustom,
  kLMTrace,
  kActContent,
  kDiscountInfo,
  kPointAmount,
  kPointTransTrace,
  kPointTransRef,
  kQarnetDiscountInfo,
  kSettleDate,
  kMerName = 37,
};

using common::PutFixed;
using common::PutText;

// The item begins with the tag's first two characters (a tag of one
// character: that character and a NUL). Compared byte by byte: an item is
// tried against every tag.
bool Matches(const ErpTagTable& tags, std::string_view item, int tag) {
  const char* t = tags.tags[tag];
  return t[0] != '\0' && item.size() >= 2 && item[0] == t[0] && item[1] == t[1];
}

// An item as the log shows it: a card number item with its number masked
// (the value ends with two characters that are not part of it), and any
// digit run long enough to be a card number masked too, since an item of
// instruction 0x69 runs on over the items after it.
std::string Loggable(const ErpTagTable& tags, std::string_view item) {
  std::string out(item);
  if (Matches(tags, item, kTransCardNo)) {
    size_t end = 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    common::MaskCardText(out.data() + 2, end - 2);
  }
  return common::MaskDigitRuns(out);
}

// The item that starts at `from` in block[0..limit): up to its NUL, or up
// to the limit when it has none there.
std::string_view ItemAt(const uint8_t* block, size_t from, size_t limit) {
  const char* s = reinterpret_cast<const char*>(block) + from;
  const size_t room = limit - from;
  const void* nul = std::memchr(s, '\0', room);
  return std::string_view(s, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - s) : room);
}

// The bytes of the block that a handler may read: L + 2, within `avail`.
bool BlockLimit(const uint8_t* block, size_t avail, size_t* limit, size_t* l) {
  if (avail < 2) return false;
  *l = static_cast<size_t>(block[0]) * 256 + block[1];
  *limit = *l + 2 < avail ? *l + 2 : avail;
  return true;
}

}  // namespace

int ParseErpTags(std::string_view hubx, ErpTagTable& table) {
  std::memset(table.tags, 0, sizeof table.tags);
  for (int k = 0; k < kErpTagCount; ++k) {
    std::string value;
    if (common::CfgFind(hubx, "ERPDATA", kErpTagKeys[k], &value) != common::kCfgOk) {
      CV_LOG(common::kError, "No Found %s TAG", kErpTagKeys[k]);
      return -(k + 1);
    }
    common::SetTextField(table.tags[k], kErpTagMax, value);
  }
  return 0;
}

int LoadErpTags(ErpTagTable& table) {
  std::string hubx;
  if (std::FILE* f = std::fopen(kHubxIni, "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) hubx.append(buf, n);
    std::fclose(f);
  }
  return ParseErpTags(hubx, table);
}

std::string AmountText12(std::string_view text) {
  char out[32];
  const size_t point = text.find('.');
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    int fen = common::LeadingInt(fraction);
    // "12.3" is twelve yuan thirty fen: a single digit after the point is
    // tenths, not fen.
    size_t digits = fraction.find_first_of("0123456789");
    if (digits != std::string_view::npos) {
      const size_t end = fraction.find_first_not_of("0123456789", digits);
      if ((end == std::string_view::npos ? fraction.size() : end) - digits == 1) fen *= 10;
    }
    std::snprintf(out, sizeof out, "%010d%02d", common::LeadingInt(text.substr(0, point)), fen);
  } else {
    std::snprintf(out, sizeof out, "%010d00", common::LeadingInt(text));
  }
  return std::string(out).substr(0, 12);
}

std::string DigitsOnly(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == 20) break;
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string CardDigits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == 20) break;
    if ((c >= '0' && c <= '9') || c == '*') out.push_back(c);
  }
  return out;
}

void ApplyPrintItem(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, std::string_view item,
                    const char* prefix) {
  TransContext& c = context;
  const std::string_view value = item.size() >= 2 ? item.substr(2) : std::string_view();
  const std::string v(value);
  const std::string t = common::Trimmed(value);
  if (Matches(tags, item, kMerName)) {
    std::memset(config.MCHT_NAME, 0, sizeof config.MCHT_NAME);
    PutText(config.MCHT_NAME, value);
    CV_LOG(common::kDebug, "%s商户名称=[%s]", prefix, config.MCHT_NAME);
  } else if (Matches(tags, item, kMerNo)) {
    PutFixed(c.resF042, value);
    CV_LOG(common::kDebug, "%s商户号=[%15.15s]", prefix, v.c_str());
  } else if (Matches(tags, item, kTerNo)) {
    PutFixed(c.resF041, value);
    CV_LOG(common::kDebug, "%s终端号=[%8.8s]", prefix, v.c_str());
  } else if (Matches(tags, item, kIssueBank)) {
    PutFixed(c.issuerCode, t);
    CV_LOG(common::kDebug, "%s发卡行号=[%8.8s]", prefix, t.c_str());
  } else if (Matches(tags, item, kTransType)) {
    PutText(c.transName, t);
    CV_LOG(common::kDebug, "%s交易名称=[%s]", prefix, c.transName);
  } else if (Matches(tags, item, kTransCardNo)) {
    // The value ends with two characters that are not part of the number.
    const std::string number = CardDigits(value.size() > 2 ? value.substr(0, value.size() - 2) : std::string_view());
    PutText(c.resF002, number);
    c.lenF002 = static_cast<int32_t>(std::strlen(c.resF002));
    char logged[sizeof c.resF002];
    std::memcpy(logged, c.resF002, sizeof logged);
    MaskCardNo(logged, c.lenF002);
    CV_LOG(common::kDebug, "%s交易卡号=[%s]", prefix, logged);
  } else if (Matches(tags, item, kBatchNo)) {
    std::memcpy(c.batchPrefix, "  ", sizeof c.batchPrefix);
    PutFixed(c.batchNo, value);
    CV_LOG(common::kDebug, "%s批次号=[%6.6s][%d]", prefix, v.c_str(), static_cast<int>(v.size()));
  } else if (Matches(tags, item, kTraceNo)) {
    PutFixed(c.resF011, value);
    CV_LOG(common::kDebug, "%s流水号=[%6.6s]", prefix, v.c_str());
  } else if (Matches(tags, item, kAuthCode)) {
    PutFixed(c.resF038, value);
    CV_LOG(common::kDebug, "%s授权号=[%6.6s]", prefix, v.c_str());
  } else if (Matches(tags, item, kReferenceNo)) {
    PutFixed(c.resF037, value);
    CV_LOG(common::kDebug, "%s参考号=[%12.12s]", prefix, v.c_str());
  } else if (Matches(tags, item, kTransAmount)) {
    const std::string amount = AmountText12(value);
    PutFixed(c.resF004, amount);
    CV_LOG(common::kDebug, "%s交易金额=[%12.12s]", prefix, amount.c_str());
  } else if (Matches(tags, item, kDateTime)) {
    const std::string d = DigitsOnly(value);
    PutFixed(c.resF013, d.size() > 4 ? std::string_view(d).substr(4, 4) : std::string_view());
    PutFixed(c.resF012, d.size() > 8 ? std::string_view(d).substr(8, 6) : std::string_view());
    CV_LOG(common::kDebug, "%s交易日期=[%s]", prefix, d.c_str());
  } else if (Matches(tags, item, kAcqBank)) {
    PutFixed(c.acquirerCode, t);
    CV_LOG(common::kDebug, "%s收单行号=[%8.8s]", prefix, t.c_str());
  } else if (Matches(tags, item, kSettleDate)) {
    PutFixed(c.resF015, value);
    CV_LOG(common::kDebug, "%s清算日期=[%s]", prefix, v.c_str());
  } else if (Matches(tags, item, kOldAmount)) {
    const std::string amount = AmountText12(value);
    PutFixed(c.originalAmount, amount);
    CV_LOG(common::kDebug, "%s原交易金额=[%12.12s]", prefix, amount.c_str());
  } else if (Matches(tags, item, kBankDiscount)) {
    const std::string amount = AmountText12(value);
    PutFixed(c.bankDiscount, amount);
    CV_LOG(common::kDebug, "%s银行优惠金额=[%12.12s]", prefix, amount.c_str());
  } else if (Matches(tags, item, kMerDiscount)) {
    const std::string amount = AmountText12(value);
    PutFixed(c.merchantDiscount, amount);
    CV_LOG(common::kDebug, "%s商户优惠金额=[%12.12s]", prefix, amount.c_str());
  } else if (Matches(tags, item, kActOper)) {
    PutFixed(c.promoOperator, t);
    CV_LOG(common::kDebug, "%s活动运营方=[%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kActOperCustom)) {
    PutFixed(c.promoService, t);
    CV_LOG(common::kDebug, "%s活动运营客服=[%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kLMTrace)) {
    PutFixed(c.allianceTrace, t);
    CV_LOG(common::kDebug, "%s联盟流水号=[%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kActContent)) {
    PutFixed(c.promoContent, t);
    CV_LOG(common::kDebug, "%s活动内容=[%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kDiscountInfo)) {
    PutFixed(c.discountInfo, t);
    CV_LOG(common::kDebug, "%s优惠信息=[%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kPointAmount)) {
    // Exactly 12 characters, NUL-padded.
    std::memset(c.pointAmount, 0, sizeof c.pointAmount);
    std::memcpy(c.pointAmount, t.data(), t.size() < sizeof c.pointAmount ? t.size() : sizeof c.pointAmount);
    CV_LOG(common::kDebug, "%s积分抵扣金额=[12.12%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kPointTransTrace)) {
    PutFixed(c.pointTrace, t);
    CV_LOG(common::kDebug, "%s积分凭证号=[%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kPointTransRef)) {
    PutFixed(c.pointRef, t);
    CV_LOG(common::kDebug, "%s积分参考号=[%s]", prefix, t.c_str());
  } else if (Matches(tags, item, kQarnetDiscountInfo)) {
    PutFixed(c.schemeDiscount, t);
    CV_LOG(common::kDebug, "%sQarnet优惠信息=[%s]", prefix, t.c_str());
  }
}

int getERPTAGinfo(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, std::string_view item) {
  CV_LOG(common::kDebug, "[getERPTAGinfo]TAG=[%s]", Loggable(tags, item).c_str());
  ApplyPrintItem(context, config, tags, item, "[getERPTAGinfo]");
  return static_cast<int>(item.size());
}

int PackCode021(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* block,
                size_t avail) {
  CV_LOG(common::kDebug, "[PackCode021]Begin");
  size_t limit = 0, l = 0;
  if (BlockLimit(block, avail, &limit, &l)) {
    size_t pos = 3;
    while (pos < limit) {
      // '%' first: most bytes begin no entry.
      if (pos + 4 <= limit && block[pos] == '%' && std::memcmp(block + pos + 1, "FF", 2) == 0) {
        const size_t from = pos + 4;
        const std::string_view item = ItemAt(block, from, limit);
        getERPTAGinfo(context, config, tags, item);
        pos = from + item.size() + 1;
      } else {
        ++pos;
      }
    }
  }
  CV_LOG(common::kDebug, "[PackCode021]End");
  return 0;
}

int PackCode069(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* block,
                size_t avail) {
  CV_LOG(common::kDebug, "[PackCode069]Begin 解析69");
  size_t limit = 0, l = 0;
  if (!BlockLimit(block, avail, &limit, &l) || l == 0) {
    CV_LOG(common::kError, "[PackCode069]输入数据为空");
    return -1;
  }
  size_t p = 0;
  while (p < l && p + 3 <= limit) {
    if (block[p] == '%' && std::memcmp(block + p + 1, "FF", 2) == 0 && p + 6 <= limit) {
      const size_t from = p + 6;
      const std::string_view item = ItemAt(block, from, limit);
      CV_LOG(common::kDebug, "[PackCode069]TAG=[%s]", Loggable(tags, item).c_str());
      ApplyPrintItem(context, config, tags, item, "[PackCode069]");
      p = from + 1;
    } else {
      ++p;
    }
  }
  return 0;
}

}  // namespace carvex
