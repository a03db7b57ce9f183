#include "carvex/template_slip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "common/ini.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace carvex {
namespace {

// A placeholder's outcome: a value to write, or the line to be left out.
enum class Verdict { kWrite, kWrongType, kEmpty };

// Results of ExpandSlipLine for a line that is left out.
constexpr int kLeftOutWrongType = -1;
constexpr int kLeftOutEmpty = -5;

// The expanded text stops growing well past the line limit; the cut at the
// end only looks at the first kSlipLineMax + 1 bytes.
constexpr size_t kGrowthCap = 2 * (kSlipLineMax + 1);

// Numbers at or above this have no entry.
constexpr int kNoEntry = 1000;

// The text of a field of `width` bytes: up to its first NUL.
std::string_view TextOf(const char* field, size_t width) { return common::FieldText(field, width); }
using common::TextOf;

bool Empty(const char* field) { return field[0] == '\0'; }

// Characters i to j (inclusive, counted from 0) of a text; what lies past
// its end is not there.
std::string_view Range(std::string_view text, size_t i, size_t j) {
  if (i >= text.size()) return {};
  return text.substr(i, j - i + 1);
}

// A whole number as the C library's atol reads it (leading blanks, a sign,
// digits up to the first other character), held at the 64-bit ends.
int64_t WholeNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t v = 0;
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    v = v > (kLimit - digit) / 10 ? kLimit : v * 10 + digit;
  }
  const int64_t s = static_cast<int64_t>(v);
  return negative ? -s : s;
}

// A plain decimal number: leading blanks, a sign, digits, a point and
// digits. Nothing else (no exponents, no "inf") is read.
double DecimalNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      v += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  return negative ? -v : v;
}

// n characters of fen shown in yuan: the first n - 2 read as a whole number,
// a point, the last two. Widths below 3 or above 12 show the text as it is.
std::string Amount(std::string_view text, size_t n) {
  if (n < 3 || n > 12) return std::string(text);
  char yuan[32];
  std::snprintf(yuan, sizeof yuan, "%lld.", static_cast<long long>(WholeNumber(text.substr(0, n - 2))));
  std::string out = yuan;
  if (text.size() > n - 2) out.append(text.substr(n - 2, 2));
  return out;
}

// The remark with every ";" turned into a space and a line feed.
std::string Remark(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ';') {
      out += " \n";
    } else {
      out += c;
    }
  }
  return out;
}

// Placeholder 21: the cardbank.ini name of the issuer's first four
// characters, else the issuer code at eight characters.
std::string IssuerBankName(const TransContext& c) {
  const std::string_view issuer = TextOf(c.issuerCode, sizeof c.issuerCode);
  const std::string key(issuer.substr(0, 4));
  char value[common::kCfgValueMax + 1];
  std::string shown;
  if (common::HLP_GetCfgItem(kCardBankIni, "CARDBANK", key.c_str(), value) == common::kCfgOk) {
    shown = value;
  } else {
    char code[16];
    const std::string text(issuer);
    std::snprintf(code, sizeof code, "%8.8s", text.c_str());
    shown = code;
  }
  CV_LOG(common::kDebug, "发卡行=[%s][%s]", shown.c_str(), key.c_str());
  return shown;
}

// Placeholder 4: YYYY-MM-DD hh:mm:ss from the clock's year and the date and
// time of the transaction.
std::string DateTime(const TransContext& c) {
  char year[16];
  std::snprintf(year, sizeof year, "%d", platform::CurrentClock()->Now().year);
  const std::string date(TextOf(c.resF013, sizeof c.resF013));
  const std::string time(TextOf(c.resF012, sizeof c.resF012));
  auto two = [](const std::string& s, size_t at) { return at < s.size() ? s.substr(at, 2) : std::string(); };
  char out[64];
  std::snprintf(out, sizeof out, "%4.4s-%2.2s-%2.2s %2.2s:%2.2s:%2.2s", year, two(date, 0).c_str(),
                two(date, 2).c_str(), two(time, 0).c_str(), two(time, 2).c_str(), two(time, 4).c_str());
  return out;
}

// Placeholder 63: the card number with all but its first six and last four
// characters starred.
std::string MaskedCardNo(std::string_view number) {
  std::string out = common::Trimmed(number);
  const size_t n = out.size();
  for (size_t i = 6; i + 4 < n; ++i) out[i] = '*';
  return out;
}

// How a card-type placeholder shows the characters it reads.
enum class CardForm : uint8_t {
  kPlain,
  kTrimmed,  // without leading and trailing spaces
  kMasked,   // MaskedCardNo
  kAmount,   // Amount at the width of the area characters read
  kPercent,  // a decimal fraction in per cent; left out when negative
  kCents,    // a whole number of fen in yuan; left out unless positive
  kCompany   // the name of a game company code
};

// Characters from to to (inclusive) of industry area 1 or 2; area 0 is
// nothing.
struct AreaPart {
  int area;
  size_t from;
  size_t to;
};

constexpr AreaPart A1(size_t from, size_t to) { return {1, from, to}; }
constexpr AreaPart A2(size_t from, size_t to) { return {2, from, to}; }
constexpr AreaPart kNoPart{0, 0, 0};

// A card-type placeholder for the card types in `types` (two-character
// codes apart by spaces; nullptr: any other type). The first row of its
// number that fits the card type gives the value; without one the line is
// left out.
struct CardTypeField {
  int n;
  const char* types;
  CardForm form;
  AreaPart first;
  AreaPart second;  // read on behind the first
};

constexpr CardTypeField kCardTypeFields[] = {
    {63, "04", CardForm::kMasked, A1(2, 20), kNoPart},
    {64, "05 06 08", CardForm::kPlain, A1(2, 16), kNoPart},
    {64, "07", CardForm::kPlain, A1(4, 18), kNoPart},
    {64, nullptr, CardForm::kPlain, kNoPart, kNoPart},  // other types: nothing
    {65, "05 06 08", CardForm::kTrimmed, A1(17, 66), kNoPart},
    {65, "07", CardForm::kTrimmed, A1(19, 68), kNoPart},
    {65, nullptr, CardForm::kPlain, kNoPart, kNoPart},  // other types: nothing
    {66, "05", CardForm::kPlain, A1(67, 86), kNoPart},
    {67, "05", CardForm::kPlain, A1(87, 106), kNoPart},
    {68, "05", CardForm::kPlain, A1(107, 119), A2(0, 6)},
    {69, "05", CardForm::kPlain, A2(7, 18), kNoPart},
    {69, "06", CardForm::kPlain, A2(67, 78), kNoPart},
    {69, nullptr, CardForm::kPlain, kNoPart, kNoPart},  // other types: nothing
    {70, "06", CardForm::kPercent, A1(67, 86), kNoPart},
    {70, "07", CardForm::kPercent, A2(69, 88), kNoPart},
    {70, nullptr, CardForm::kPercent, kNoPart, kNoPart},  // other types: zero
    {71, "06", CardForm::kCents, A1(87, 106), kNoPart},
    {71, "07", CardForm::kCents, A2(49, 68), kNoPart},
    {71, nullptr, CardForm::kCents, kNoPart, kNoPart},  // other types: zero, so left out
    {72, "06", CardForm::kPlain, A1(107, 119), A2(0, 6)},
    {73, "06", CardForm::kTrimmed, A2(7, 51), kNoPart},
    {74, "06", CardForm::kPlain, A2(52, 66), kNoPart},
    {75, "06", CardForm::kTrimmed, A2(79, 108), kNoPart},
    {76, "07", CardForm::kCompany, A1(2, 3), kNoPart},
    {77, "07", CardForm::kTrimmed, A1(69, 119), A2(0, 48)},
    {78, "08", CardForm::kPlain, A1(67, 86), kNoPart},
    {79, "08", CardForm::kPlain, A1(87, 92), kNoPart},
    {80, "08", CardForm::kPlain, A1(93, 112), kNoPart},
    {81, "09", CardForm::kPlain, A1(2, 21), kNoPart},
    {82, "09", CardForm::kPlain, A1(22, 41), kNoPart},
    {83, "11 12", CardForm::kPlain, A1(67, 86), kNoPart},
    {84, "11 12", CardForm::kAmount, A1(87, 98), kNoPart},
    {85, "11 12", CardForm::kAmount, A1(99, 108), kNoPart},
    {86, "11 12", CardForm::kPlain, A1(111, 119), A2(0, 2)},
    {87, "12", CardForm::kAmount, A2(3, 14), kNoPart},
    {88, "12", CardForm::kPlain, A2(15, 19), kNoPart},
};

// Game company codes of card type 07 and their names.
constexpr struct {
  std::string_view code;
  const char* name;
} kGameCompanies[] = {{"C4", "盛大"}, {"C5", "久游"}, {"C6", "网龙"}};

// Rows of one number are together, and a catch-all row is the last of its
// number.
constexpr bool CardTypeFieldsGrouped() {
  for (size_t i = 1; i < std::size(kCardTypeFields); ++i) {
    const CardTypeField& was = kCardTypeFields[i - 1];
    const CardTypeField& row = kCardTypeFields[i];
    if (row.n < was.n || (row.n == was.n && was.types == nullptr)) return false;
  }
  return true;
}
static_assert(CardTypeFieldsGrouped());

bool OfType(const char* types, std::string_view type) {
  if (types == nullptr) return true;
  const std::string_view list = types;
  for (size_t i = 0; i + 2 <= list.size(); i += 3) {
    if (list.substr(i, 2) == type) return true;
  }
  return false;
}

std::string_view Part(const TransContext& c, const AreaPart& part) {
  switch (part.area) {
    case 1: return Range(TextOf(c.industry1), part.from, part.to);
    case 2: return Range(TextOf(c.industry2), part.from, part.to);
    default: return {};
  }
}

// The value of a card-type placeholder shown in `form` from `text`.
Verdict CardTypeShown(CardForm form, std::string_view text, size_t width, std::string* value) {
  switch (form) {
    case CardForm::kPlain: *value = text; break;
    case CardForm::kTrimmed: *value = common::Trimmed(text); break;
    case CardForm::kMasked: *value = MaskedCardNo(text); break;
    case CardForm::kAmount: *value = Amount(text, width); break;
    case CardForm::kPercent: {
      const double x = DecimalNumber(text);
      if (x < 0) return Verdict::kWrongType;
      char shown[400];
      std::snprintf(shown, sizeof shown, "%7.2f％", x * 100);
      *value = shown;
      break;
    }
    case CardForm::kCents: {
      const int64_t v = WholeNumber(text);
      if (v <= 0) return Verdict::kWrongType;
      char shown[48];
      std::snprintf(shown, sizeof shown, "%llu.%02llu", static_cast<unsigned long long>(v / 100),
                    static_cast<unsigned long long>(v % 100));
      *value = shown;
      break;
    }
    case CardForm::kCompany:
      for (const auto& company : kGameCompanies) {
        if (text == company.code) *value = company.name;
      }
      break;
  }
  return Verdict::kWrite;
}

// The value of a card-type placeholder; the card type code is the first two
// characters of industry area 1. Numbers without a row write nothing.
Verdict CardTypeValue(const TransContext& c, int n, std::string* value) {
  const std::string_view type = TextOf(c.industry1).substr(0, 2);
  bool known = false;
  for (const CardTypeField& row : kCardTypeFields) {
    if (row.n != n) continue;
    known = true;
    if (!OfType(row.types, type)) continue;
    std::string text(Part(c, row.first));
    text += Part(c, row.second);
    return CardTypeShown(row.form, text, row.first.to - row.first.from + 1, value);
  }
  return known ? Verdict::kWrongType : Verdict::kWrite;
}

// How a placeholder shows its field.
enum class Shown : uint8_t {
  kText,               // the field's text
  kTerminalText,       // kText, the field being in the terminal configuration
  kLoggedText,         // kText, logged as the issuer code
  kDateTime,           // DateTime
  kCardNo,             // the card number at its received length
  kAmount,             // Amount of the field's width
  kRemark,             // Remark of the remark's length; left out without one
  kBankName,           // IssuerBankName
  kLeftTrimmed,        // without leading spaces
  kTagged,             // the tag and the text; left out when empty
  kNonEmpty,           // kText; left out when empty
  kNonEmptyAmount,     // kAmount; left out when empty
  kNonEmptyFreeAmount  // Amount of the text's own length; left out when empty
};

struct SlipField {
  int n;
  size_t offset;  // where the field is
  size_t width;
  Shown shown;
  const char* tag;  // for kTagged
};

// The span of context member m at width w.
#define CONTEXT_AT(m, w) offsetof(TransContext, m), w
#define CONTEXT_SPAN(m) CONTEXT_AT(m, sizeof(TransContext::m))

// The placeholders by number, but for the card-type ones.
constexpr SlipField kSlipFields[] = {
    {1, offsetof(TerminalConfig, MCHT_NAME), sizeof(TerminalConfig::MCHT_NAME), Shown::kTerminalText, nullptr},
    {2, CONTEXT_AT(resF042, 15), Shown::kText, nullptr},
    {3, CONTEXT_AT(resF041, 8), Shown::kText, nullptr},
    {4, CONTEXT_SPAN(resF013), Shown::kDateTime, nullptr},
    {5, CONTEXT_AT(issuerCode, 8), Shown::kLoggedText, nullptr},
    {6, CONTEXT_AT(resF002, 19), Shown::kCardNo, nullptr},
    {7, CONTEXT_AT(resF014, 4), Shown::kText, nullptr},
    {8, CONTEXT_SPAN(transName), Shown::kText, nullptr},
    {9, CONTEXT_AT(batchNo, 6), Shown::kText, nullptr},
    {10, CONTEXT_AT(resF011, 6), Shown::kText, nullptr},
    {11, CONTEXT_AT(resF037, 12), Shown::kText, nullptr},
    {12, CONTEXT_AT(resF038, 6), Shown::kText, nullptr},
    {13, offsetof(TransContext, resF999) + 15, 15, Shown::kText, nullptr},  // operator number
    {14, CONTEXT_AT(resF004, 12), Shown::kAmount, nullptr},
    {15, CONTEXT_SPAN(remarkText), Shown::kRemark, nullptr},
    {16, CONTEXT_SPAN(remarkText), Shown::kRemark, nullptr},
    {17, CONTEXT_SPAN(remarkText), Shown::kRemark, nullptr},
    {18, CONTEXT_AT(slipExtra, 6), Shown::kText, nullptr},
    {19, CONTEXT_AT(oldReference, 12), Shown::kText, nullptr},
    {21, CONTEXT_AT(issuerCode, 8), Shown::kBankName, nullptr},
    {22, CONTEXT_AT(cardOrg, 3), Shown::kText, nullptr},
    {23, CONTEXT_AT(resF999, 15), Shown::kLeftTrimmed, nullptr},  // till number
    {24, CONTEXT_AT(resF015, 4), Shown::kText, nullptr},
    {25, CONTEXT_AT(acquirerCode, 8), Shown::kText, nullptr},
    {50, CONTEXT_AT(tc, 16), Shown::kTagged, "ARQC:"},
    {51, CONTEXT_AT(tvr, 10), Shown::kTagged, "TVR:"},
    {52, CONTEXT_AT(tsi, 4), Shown::kTagged, "TSI:"},
    {53, CONTEXT_AT(aid, 32), Shown::kTagged, "AID:"},
    {54, CONTEXT_AT(atc, 4), Shown::kTagged, "ATC:"},
    {55, CONTEXT_AT(appLabel, 16), Shown::kTagged, "APPLAB:"},
    {56, CONTEXT_AT(applName, 16), Shown::kNonEmpty, nullptr},
    {57, CONTEXT_AT(item30, 8), Shown::kNonEmpty, nullptr},
    {58, CONTEXT_AT(item31Amount, 12), Shown::kNonEmptyFreeAmount, nullptr},
    {59, CONTEXT_AT(foreignFlag, 1), Shown::kNonEmpty, nullptr},
    {60, CONTEXT_AT(item33Flag, 1), Shown::kNonEmpty, nullptr},
    {61, CONTEXT_SPAN(industry1), Shown::kText, nullptr},
    {90, CONTEXT_AT(unprNum, 8), Shown::kTagged, "UNPR_NO:"},
    {91, CONTEXT_AT(unprNum, 8), Shown::kTagged, "UNPR_NO:"},
    {100, CONTEXT_AT(unprNum, 8), Shown::kTagged, "UNPR_NO:"},
    {101, CONTEXT_AT(aip, 4), Shown::kTagged, "AIP:"},
    {102, CONTEXT_AT(termCapa, 6), Shown::kTagged, "TERM_CAPA:"},
    {103, CONTEXT_AT(iad, 64), Shown::kTagged, "IAD:"},
    {104, CONTEXT_AT(csn, 3), Shown::kTagged, "CSN:"},
    {105, CONTEXT_AT(cvmr, 6), Shown::kTagged, "CVMR:"},
    {166, CONTEXT_AT(originalAmount, 12), Shown::kNonEmptyAmount, nullptr},
    {167, CONTEXT_AT(bankDiscount, 12), Shown::kNonEmptyAmount, nullptr},
    {168, CONTEXT_AT(merchantDiscount, 12), Shown::kNonEmptyAmount, nullptr},
    {169, CONTEXT_AT(promoOperator, 30), Shown::kNonEmpty, nullptr},
    {170, CONTEXT_AT(promoService, 30), Shown::kNonEmpty, nullptr},
    {171, CONTEXT_AT(allianceTrace, 30), Shown::kNonEmpty, nullptr},
    {172, CONTEXT_AT(promoContent, 60), Shown::kNonEmpty, nullptr},
    {173, CONTEXT_AT(discountInfo, 60), Shown::kNonEmpty, nullptr},
    {174, CONTEXT_AT(pointAmount, 12), Shown::kNonEmptyAmount, nullptr},
    {175, CONTEXT_AT(pointTrace, 6), Shown::kNonEmpty, nullptr},
    {176, CONTEXT_AT(pointRef, 12), Shown::kNonEmpty, nullptr},
    {177, CONTEXT_AT(schemeDiscount, 60), Shown::kNonEmpty, nullptr},
};

#undef CONTEXT_SPAN
#undef CONTEXT_AT

// Numbers rise, every one below kNoEntry and none a card-type one; spans
// lie within their structure, and the tagged ones have a tag.
constexpr bool SlipFieldsValid() {
  int was = 0;
  for (const SlipField& f : kSlipFields) {
    if (f.n <= was || f.n >= kNoEntry) return false;
    was = f.n;
    const size_t size = f.shown == Shown::kTerminalText ? sizeof(TerminalConfig) : sizeof(TransContext);
    if (f.offset + f.width > size) return false;
    if ((f.shown == Shown::kTagged) != (f.tag != nullptr)) return false;
    for (const CardTypeField& row : kCardTypeFields) {
      if (row.n == f.n) return false;
    }
  }
  return true;
}
static_assert(SlipFieldsValid());

const SlipField* FindSlipField(int n) {
  for (const SlipField& f : kSlipFields) {
    if (f.n == n) return &f;
  }
  return nullptr;
}

// The value of placeholder n; numbers without an entry give nothing.
Verdict PlaceholderValue(const TransContext& c, const TerminalConfig& config, int n, std::string* value) {
  value->clear();
  const SlipField* f = FindSlipField(n);
  if (f == nullptr) return CardTypeValue(c, n, value);
  const char* const field = reinterpret_cast<const char*>(&c) + f->offset;
  switch (f->shown) {
    case Shown::kText: *value = TextOf(field, f->width); break;
    case Shown::kTerminalText: *value = TextOf(reinterpret_cast<const char*>(&config) + f->offset, f->width); break;
    case Shown::kLoggedText:
      *value = TextOf(field, f->width);
      CV_LOG(common::kDebug, "发卡行代码[%s]", value->c_str());
      break;
    case Shown::kDateTime: *value = DateTime(c); break;
    case Shown::kCardNo: {
      int32_t len = c.lenF002;
      if (len < 0) len = 0;
      if (len > static_cast<int32_t>(f->width)) len = static_cast<int32_t>(f->width);
      *value = TextOf(field, static_cast<size_t>(len));
      break;
    }
    case Shown::kAmount: *value = Amount(TextOf(field, f->width), f->width); break;
    case Shown::kRemark: {
      if (c.remarkLen <= 3) return Verdict::kWrongType;
      int32_t len = c.remarkLen - 3;
      if (len > static_cast<int32_t>(f->width)) len = static_cast<int32_t>(f->width);
      *value = Remark(TextOf(field, static_cast<size_t>(len)));
      break;
    }
    case Shown::kBankName: *value = IssuerBankName(c); break;
    case Shown::kLeftTrimmed: {
      std::string_view text = TextOf(field, f->width);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      *value = text;
      break;
    }
    case Shown::kTagged:
      if (Empty(field)) return Verdict::kEmpty;
      *value = f->tag;
      value->append(TextOf(field, f->width));
      break;
    case Shown::kNonEmpty:
      if (Empty(field)) return Verdict::kEmpty;
      *value = TextOf(field, f->width);
      break;
    case Shown::kNonEmptyAmount:
      if (Empty(field)) return Verdict::kEmpty;
      *value = Amount(TextOf(field, f->width), f->width);
      break;
    case Shown::kNonEmptyFreeAmount: {
      if (Empty(field)) return Verdict::kEmpty;
      const std::string_view text = TextOf(field, f->width);
      *value = Amount(text, text.size());
      break;
    }
  }
  return Verdict::kWrite;
}

void Append(std::string* out, std::string_view text) {
  if (out->size() >= kGrowthCap) return;
  out->append(text.substr(0, kGrowthCap - out->size()));
}

}  // namespace

const char* SlipTemplatePath() {
  static const std::string path = platform::JoinPath(".", platform::JoinPath("receiptfmt", "receipt_emv.fmt"));
  return path.c_str();
}

int ExpandSlipLine(const TransContext& context, const TerminalConfig& config, const char* line, char* out) {
  std::string text;
  std::string value;
  bool in_number = false;
  int number = 0;
  for (const char* p = line;; ++p) {
    const char ch = *p;
    if (!in_number) {
      if (ch == '%') {
        in_number = true;
        number = 0;
      } else if (ch != '\0') {
        Append(&text, std::string_view(&ch, 1));
      }
    } else if (ch >= '0' && ch <= '9') {
      number = number * 10 + (ch - '0');
      if (number >= kNoEntry) number = kNoEntry;
    } else if (ch == '%') {
      number = 0;
    } else {
      const Verdict verdict = PlaceholderValue(context, config, number, &value);
      if (verdict != Verdict::kWrite) {
        out[0] = '\0';
        return verdict == Verdict::kEmpty ? kLeftOutEmpty : kLeftOutWrongType;
      }
      Append(&text, value);
      if (ch != '\0') Append(&text, std::string_view(&ch, 1));
      in_number = false;
    }
    if (ch == '\0') break;
  }
  const size_t len = common::GbkPrefixLength(text, kSlipLineMax);
  std::memcpy(out, text.data(), len);
  out[len] = '\0';
  return 0;
}

int BuildTemplateSlip(const TransContext& context, const TerminalConfig& config, const char* slip_path) {
  // The slip holds card data: the till's account alone reads it.
  std::FILE* slip = platform::CreateFileForWriting(slip_path, platform::FileAccess::kOwnerOnly);
  if (slip == nullptr) {
    CV_LOG(common::kError, "打开[%s]文件失败", slip_path);
    return -1;
  }
  const char* template_path = SlipTemplatePath();
  std::FILE* fmt = std::fopen(template_path, "rb");
  if (fmt == nullptr) {
    std::fprintf(slip, "打开文件[%s]失败", template_path);
    std::fclose(slip);
    return -2;
  }
  std::string line;
  char out[kSlipLineMax + 1];
  bool written = true;
  bool more = true;
  while (more && written) {
    line.clear();
    int c;
    while ((c = std::getc(fmt)) != EOF) {
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    more = c != EOF;
    if (line.empty() || line.compare(0, 2, "##") == 0) break;
    // A NUL byte ends the line's text as any C text.
    if (ExpandSlipLine(context, config, line.c_str(), out) != 0) continue;
    size_t len = std::strlen(out);
    while (len > 0 && (out[len - 1] == '\r' || out[len - 1] == '\n')) --len;
    written = std::fwrite(out, 1, len, slip) == len && std::fwrite("\r\n", 1, 2, slip) == 2;
  }
  std::fclose(fmt);
  // A slip cut short by a full disk is no slip: it is not printed as one.
  if (std::fclose(slip) != 0) written = false;
  if (!written) {
    CV_LOG(common::kError, "写签购单[%s]文件失败", slip_path);
    platform::RemoveFile(slip_path);
    return -3;
  }
  CV_LOG(common::kAlways, "生成签购单[%s]文件成功", slip_path);
  return 0;
}

}  // namespace carvex
