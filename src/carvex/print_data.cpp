/*
 * Turns the print items of instructions 0x21 and 0x69 into fields of the transaction context.
 * LoadErpTags or ParseErpTags first fills an ErpTagTable from the ERPDATA section of hubx.ini.
 * PackCode021 and PackCode069 then scan an instruction's block for "%FF" markers, cut out each
 * NUL-ended item and pass it to ApplyPrintItem. ApplyPrintItem picks the first rule in
 * kPrintItemRules whose tag matches the item's first two characters. That rule writes its
 * TransContext fields (or the merchant name in TerminalConfig) and logs them with card digits
 * masked; AmountText12, DigitsOnly and CardDigits normalise values on the way.
 */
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

// Key names looked up in the ERPDATA section, in the order of the Tag enum below: ParseErpTags
// stores the value of key k in tags[k], so reordering this list without the enum sends items to
// the wrong fields.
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
  // MerName is the 38th key above, so its index is set by hand. Keys without an enum name are read
  // and checked for presence but drive no rule.
  kMerName = 37,
};

using common::PutFixed;
using common::PutText;

// The item begins with the tag's first two characters (a tag of one
// character: that character and a NUL). Compared byte by byte: an item is
// tried against every tag.
bool Matches(const ErpTagTable& tags, std::string_view item, int tag) {
  // Only the first two characters of a configured tag matter. An empty tag (not configured) never
  // matches anything.
  const char* t = tags.tags[tag];
  return t[0] != '\0' && item.size() >= 2 && item[0] == t[0] && item[1] == t[1];
}

// An item as the log shows it: a card number item with its number masked
// (the value ends with two characters that are not part of it), and any
// digit run long enough to be a card number masked too, since an item of
// instruction 0x69 runs on over the items after it.
std::string Loggable(const ErpTagTable& tags, std::string_view item) {
  std::string out(item);
  // Only the digits right after the two tag characters are masked here. The later MaskDigitRuns
  // call also catches card-length numbers elsewhere in the item.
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
  // Callers keep from <= limit. When from == limit, room is 0 and the item is empty.
  const size_t room = limit - from;
  const void* nul = std::memchr(s, '\0', room);
  // Without a NUL inside the limit, the item runs to the limit, so a block cut short still yields
  // its last item.
  return std::string_view(s, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - s) : room);
}

// The bytes of the block that a handler may read: L + 2, within `avail`.
bool BlockLimit(const uint8_t* block, size_t avail, size_t* limit, size_t* l) {
  // Fewer than two bytes cannot hold the length, and the caller treats the block as unreadable.
  if (avail < 2) return false;
  *l = static_cast<size_t>(block[0]) * 256 + block[1];
  *limit = *l + 2 < avail ? *l + 2 : avail;
  return true;
}

// A print item's value: as it came, as a text, and trimmed of spaces.
struct ItemValue {
  std::string_view raw;
  std::string text;
  std::string trimmed;
};

// What a print item of a tag does: the field it fills and the log line it
// writes. The first rule whose tag the item matches applies.
struct PrintItemRule {
  // Several configured tags may share two leading characters; since the first matching rule wins,
  // the order of kPrintItemRules decides which field such an item fills.
  Tag tag;
  void (*apply)(TransContext& c, TerminalConfig& config, const ItemValue& v, const char* prefix);
};

// The amount items: twelve digits in fen.
template <size_t N>
void PutAmount(char (&field)[N], const ItemValue& v, const char* prefix, const char* name) {
  const std::string amount = AmountText12(v.raw);
  PutFixed(field, amount);
  CV_LOG(common::kDebug, "%s%s=[%12.12s]", prefix, name, amount.c_str());
}

// The text items that are kept trimmed and logged whole.
template <size_t N>
void PutTrimmed(char (&field)[N], const ItemValue& v, const char* prefix, const char* name) {
  PutFixed(field, v.trimmed);
  CV_LOG(common::kDebug, "%s%s=[%s]", prefix, name, v.trimmed.c_str());
}

constexpr PrintItemRule kPrintItemRules[] = {
    {kMerName,
     [](TransContext&, TerminalConfig& config, const ItemValue& v, const char* prefix) {
       // The name field is cleared first, so a shorter name leaves no tail of an earlier, longer
       // one.
       std::memset(config.MCHT_NAME, 0, sizeof config.MCHT_NAME);
       PutText(config.MCHT_NAME, v.raw);
       CV_LOG(common::kDebug, "%s商户名称=[%s]", prefix, config.MCHT_NAME);
     }},
    {kMerNo,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.resF042, v.raw);
       CV_LOG(common::kDebug, "%s商户号=[%15.15s]", prefix, v.text.c_str());
     }},
    {kTerNo,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.resF041, v.raw);
       CV_LOG(common::kDebug, "%s终端号=[%8.8s]", prefix, v.text.c_str());
     }},
    {kIssueBank,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.issuerCode, v.trimmed);
       CV_LOG(common::kDebug, "%s发卡行号=[%8.8s]", prefix, v.trimmed.c_str());
     }},
    {kTransType,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutText(c.transName, v.trimmed);
       CV_LOG(common::kDebug, "%s交易名称=[%s]", prefix, c.transName);
     }},
    {kTransCardNo,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       // The value ends with two characters that are not part of the number.
       const std::string number = CardDigits(v.raw.size() > 2 ? v.raw.substr(0, v.raw.size() - 2) : std::string_view());
       PutText(c.resF002, number);
       c.lenF002 = static_cast<int32_t>(std::strlen(c.resF002));
       char logged[sizeof c.resF002];
       std::memcpy(logged, c.resF002, sizeof logged);
       MaskCardNo(logged, c.lenF002);
       CV_LOG(common::kDebug, "%s交易卡号=[%s]", prefix, logged);
     }},
    {kBatchNo,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       // The batch prefix is reset to spaces whenever a batch number arrives, so the pair always
       // comes from the same reply.
       std::memcpy(c.batchPrefix, "  ", sizeof c.batchPrefix);
       PutFixed(c.batchNo, v.raw);
       CV_LOG(common::kDebug, "%s批次号=[%6.6s][%d]", prefix, v.text.c_str(), static_cast<int>(v.text.size()));
     }},
    {kTraceNo,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.resF011, v.raw);
       CV_LOG(common::kDebug, "%s流水号=[%6.6s]", prefix, v.text.c_str());
     }},
    {kAuthCode,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.resF038, v.raw);
       CV_LOG(common::kDebug, "%s授权号=[%6.6s]", prefix, v.text.c_str());
     }},
    {kReferenceNo,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.resF037, v.raw);
       CV_LOG(common::kDebug, "%s参考号=[%12.12s]", prefix, v.text.c_str());
     }},
    {kTransAmount, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                      const char* prefix) { PutAmount(c.resF004, v, prefix, "交易金额"); }},
    {kDateTime,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       // Separators are dropped and at most 20 digits kept. Of a digit string like YYYYMMDDhhmmss,
       // positions 4 to 7 go to resF013 and 8 to 13 to resF012. A string of 4 digits or fewer
       // writes an empty date, and 8 or fewer an empty time.
       const std::string d = DigitsOnly(v.raw);
       PutFixed(c.resF013, d.size() > 4 ? std::string_view(d).substr(4, 4) : std::string_view());
       PutFixed(c.resF012, d.size() > 8 ? std::string_view(d).substr(8, 6) : std::string_view());
       CV_LOG(common::kDebug, "%s交易日期=[%s]", prefix, d.c_str());
     }},
    {kAcqBank,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.acquirerCode, v.trimmed);
       CV_LOG(common::kDebug, "%s收单行号=[%8.8s]", prefix, v.trimmed.c_str());
     }},
    {kSettleDate,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       PutFixed(c.resF015, v.raw);
       CV_LOG(common::kDebug, "%s清算日期=[%s]", prefix, v.text.c_str());
     }},
    {kOldAmount, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                    const char* prefix) { PutAmount(c.originalAmount, v, prefix, "原交易金额"); }},
    {kBankDiscount, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                       const char* prefix) { PutAmount(c.bankDiscount, v, prefix, "银行优惠金额"); }},
    {kMerDiscount, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                      const char* prefix) { PutAmount(c.merchantDiscount, v, prefix, "商户优惠金额"); }},
    {kActOper, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                  const char* prefix) { PutTrimmed(c.promoOperator, v, prefix, "活动运营方"); }},
    {kActOperCustom, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                        const char* prefix) { PutTrimmed(c.promoService, v, prefix, "活动运营客服"); }},
    {kLMTrace, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                  const char* prefix) { PutTrimmed(c.allianceTrace, v, prefix, "联盟流水号"); }},
    {kActContent, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                     const char* prefix) { PutTrimmed(c.promoContent, v, prefix, "活动内容"); }},
    {kDiscountInfo, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                       const char* prefix) { PutTrimmed(c.discountInfo, v, prefix, "优惠信息"); }},
    {kPointAmount,
     [](TransContext& c, TerminalConfig&, const ItemValue& v, const char* prefix) {
       // Exactly 12 characters, NUL-padded.
       const std::string& t = v.trimmed;
       std::memset(c.pointAmount, 0, sizeof c.pointAmount);
       // A trimmed value longer than the field is cut at the field's size.
       std::memcpy(c.pointAmount, t.data(), t.size() < sizeof c.pointAmount ? t.size() : sizeof c.pointAmount);
       CV_LOG(common::kDebug, "%s积分抵扣金额=[%12.12s]", prefix, t.c_str());
     }},
    {kPointTransTrace, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                          const char* prefix) { PutTrimmed(c.pointTrace, v, prefix, "积分凭证号"); }},
    {kPointTransRef, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                        const char* prefix) { PutTrimmed(c.pointRef, v, prefix, "积分参考号"); }},
    {kQarnetDiscountInfo, [](TransContext& c, TerminalConfig&, const ItemValue& v,
                             const char* prefix) { PutTrimmed(c.schemeDiscount, v, prefix, "Qarnet优惠信息"); }},
};

}  // namespace

int ParseErpTags(std::string_view hubx, ErpTagTable& table) {
  // Cleared first, so on a missing key the tags before it hold their values and every later tag
  // stays empty.
  std::memset(table.tags, 0, sizeof table.tags);
  // The section is read once for all the keys, not once a key.
  std::string values[kErpTagCount];
  bool found[kErpTagCount];
  common::CfgFindKeys(hubx, "ERPDATA", kErpTagKeys, values, found);
  for (int k = 0; k < kErpTagCount; ++k) {
    if (!found[k]) {
      CV_LOG(common::kError, "No Found %s TAG", kErpTagKeys[k]);
      // The result names the first missing key by its index plus one: a missing TerNo (index 1)
      // returns -2.
      return -(k + 1);
    }
    common::SetTextField(table.tags[k], kErpTagMax, values[k]);
  }
  return 0;
}

int LoadErpTags(ErpTagTable& table) {
  std::string hubx;
  // A file that cannot be opened leaves the text empty, and ParseErpTags then reports the first
  // key it cannot find.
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
    // The fen are taken from the fraction's leading number and the yuan from the text before the
    // point.
    int fen = common::LeadingInt(fraction);
    // "12.3" is twelve yuan thirty fen: a single digit after the point is
    // tenths, not fen.
    size_t digits = fraction.find_first_of("0123456789");
    if (digits != std::string_view::npos) {
      const size_t end = fraction.find_first_not_of("0123456789", digits);
      if ((end == std::string_view::npos ? fraction.size() : end) - digits == 1) fen *= 10;
    }
    // A whole part of more than ten digits or a fraction of three or more digits makes the text
    // longer than 12. The cut below then keeps only the first 12 characters, so the digits past
    // the twelfth are lost.
    std::snprintf(out, sizeof out, "%010d%02d", common::LeadingInt(text.substr(0, point)), fen);
  } else {
    // Without a point the whole text is yuan: "12" becomes "000000001200".
    std::snprintf(out, sizeof out, "%010d00", common::LeadingInt(text));
  }
  return std::string(out).substr(0, 12);
}

std::string DigitsOnly(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Stops at 20 kept digits, however long the text runs.
    if (out.size() == 20) break;
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string CardDigits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == 20) break;
    // Asterisks are kept, so a card number that arrives already masked keeps its shape.
    if ((c >= '0' && c <= '9') || c == '*') out.push_back(c);
  }
  return out;
}

void ApplyPrintItem(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, std::string_view item,
                    const char* prefix) {
  // The first two characters are the tag and the rest is the value. An item shorter than two
  // characters gives an empty value and matches no rule.
  const std::string_view value = item.size() >= 2 ? item.substr(2) : std::string_view();
  const ItemValue v{value, std::string(value), common::Trimmed(value)};
  for (const PrintItemRule& rule : kPrintItemRules) {
    if (Matches(tags, item, rule.tag)) {
      rule.apply(context, config, v, prefix);
      return;
    }
  }
}

int getERPTAGinfo(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, std::string_view item) {
  CV_LOG(common::kDebug, "[getERPTAGinfo]TAG=[%s]", Loggable(tags, item).c_str());
  ApplyPrintItem(context, config, tags, item, "[getERPTAGinfo]");
  // The returned count is the item's length without its NUL. PackCode021 adds one for the NUL when
  // it moves past the item.
  return static_cast<int>(item.size());
}

int PackCode021(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* block,
                size_t avail) {
  CV_LOG(common::kDebug, "[PackCode021]Begin");
  size_t limit = 0, l = 0;
  if (BlockLimit(block, avail, &limit, &l)) {
    // Scanning starts after the two length bytes and one more byte. Each marker is "%FF" plus one
    // byte, and the item begins right after it.
    size_t pos = 3;
    while (pos < limit) {
      // '%' first: most bytes begin no entry.
      if (pos + 4 <= limit && block[pos] == '%' && std::memcmp(block + pos + 1, "FF", 2) == 0) {
        const size_t from = pos + 4;
        const std::string_view item = ItemAt(block, from, limit);
        getERPTAGinfo(context, config, tags, item);
        // Skips the item and its NUL, so "%FF" inside an item's text is not taken for a new
        // marker.
        pos = from + item.size() + 1;
      } else {
        ++pos;
      }
    }
  }
  CV_LOG(common::kDebug, "[PackCode021]End");
  // Returns 0 even for an unreadable block: the caller never sees a failure from 0x21.
  return 0;
}

int PackCode069(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* block,
                size_t avail) {
  CV_LOG(common::kDebug, "[PackCode069]Begin 解析69");
  size_t limit = 0, l = 0;
  // Empty 0x69 data is refused with -1, unlike 0x21, which accepts an empty block.
  if (!BlockLimit(block, avail, &limit, &l) || l == 0) {
    CV_LOG(common::kError, "[PackCode069]输入数据为空");
    return -1;
  }
  size_t p = 0;
  // Offsets here count from the block's first length byte, and the scan keeps both below L and
  // within the limit. A marker is "%FF" plus three bytes, and the item follows it.
  while (p < l && p + 3 <= limit) {
    if (block[p] == '%' && std::memcmp(block + p + 1, "FF", 2) == 0 && p + 6 <= limit) {
      const size_t from = p + 6;
      const std::string_view item = ItemAt(block, from, limit);
      CV_LOG(common::kDebug, "[PackCode069]TAG=[%s]", Loggable(tags, item).c_str());
      ApplyPrintItem(context, config, tags, item, "[PackCode069]");
      // The scan resumes just inside the item rather than after it, so markers within an item that
      // has no NUL of its own are still found. That is why Loggable masks digit runs across the
      // whole item.
      p = from + 1;
    } else {
      ++p;
    }
  }
  return 0;
}

}  // namespace carvex
