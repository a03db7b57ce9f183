#include "carvex/template_slip.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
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
std::string_view Text(const char* field, size_t width) { return hlp::FieldText(field, width); }

template <size_t N>
std::string_view Text(const char (&field)[N]) {
  return hlp::FieldText(field, N);
}

bool Empty(const char* field) { return field[0] == '\0'; }

std::string Trimmed(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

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
std::string IssuerBankName() {
  const std::string_view issuer = Text(gsCommdata.issuerCode, sizeof gsCommdata.issuerCode);
  const std::string key(issuer.substr(0, 4));
  char value[hlp::kCfgValueMax + 1];
  std::string shown;
  if (hlp::HLP_GetCfgItem(kCardBankIni, "CARDBANK", key.c_str(), value) == hlp::kCfgOk) {
    shown = value;
  } else {
    char code[16];
    const std::string text(issuer);
    std::snprintf(code, sizeof code, "%8.8s", text.c_str());
    shown = code;
  }
  CV_LOG(hlp::kDebug, "发卡行=[%s][%s]", shown.c_str(), key.c_str());
  return shown;
}

// Placeholder 4: YYYY-MM-DD hh:mm:ss from the clock's year and the date and
// time of the transaction.
std::string DateTime() {
  char year[16];
  std::snprintf(year, sizeof year, "%d", platform::CurrentClock()->Now().year);
  const std::string date(Text(gsCommdata.resF013, sizeof gsCommdata.resF013));
  const std::string time(Text(gsCommdata.resF012, sizeof gsCommdata.resF012));
  auto two = [](const std::string& s, size_t at) { return at < s.size() ? s.substr(at, 2) : std::string(); };
  char out[64];
  std::snprintf(out, sizeof out, "%4.4s-%2.2s-%2.2s %2.2s:%2.2s:%2.2s", year, two(date, 0).c_str(),
                two(date, 2).c_str(), two(time, 0).c_str(), two(time, 2).c_str(), two(time, 4).c_str());
  return out;
}

// Placeholder 63: the card number with all but its first six and last four
// characters starred.
std::string MaskedCardNo(std::string_view number) {
  std::string out = Trimmed(number);
  const size_t n = out.size();
  for (size_t i = 6; i + 4 < n; ++i) out[i] = '*';
  return out;
}

// The value of the card-type placeholders 63 to 88.
Verdict CardTypeValue(int n, std::string* value) {
  const std::string_view a1 = Text(gsCommdata.industry1);
  const std::string_view a2 = Text(gsCommdata.industry2);
  const std::string_view type = a1.substr(0, 2);
  auto is = [&type](std::string_view t) { return type == t; };
  auto a1r = [&a1](size_t i, size_t j) { return std::string(Range(a1, i, j)); };
  auto a2r = [&a2](size_t i, size_t j) { return std::string(Range(a2, i, j)); };
  auto when = [value](bool right_type, const std::string& text) {
    if (!right_type) return Verdict::kWrongType;
    *value = text;
    return Verdict::kWrite;
  };
  const bool t0568 = is("05") || is("06") || is("08");
  const bool t1112 = is("11") || is("12");
  switch (n) {
    case 63: return when(is("04"), MaskedCardNo(Range(a1, 2, 20)));
    case 64:
      if (t0568) *value = a1r(2, 16);
      if (is("07")) *value = a1r(4, 18);
      return Verdict::kWrite;
    case 65:
      if (t0568) *value = Trimmed(Range(a1, 17, 66));
      if (is("07")) *value = Trimmed(Range(a1, 19, 68));
      return Verdict::kWrite;
    case 66: return when(is("05"), a1r(67, 86));
    case 67: return when(is("05"), a1r(87, 106));
    case 68: return when(is("05"), a1r(107, 119) + a2r(0, 6));
    case 69:
      if (is("05")) *value = a2r(7, 18);
      if (is("06")) *value = a2r(67, 78);
      return Verdict::kWrite;
    case 70: {
      double x = 0;
      if (is("06")) x = DecimalNumber(Range(a1, 67, 86));
      if (is("07")) x = DecimalNumber(Range(a2, 69, 88));
      if (x < 0) return Verdict::kWrongType;
      char text[400];
      std::snprintf(text, sizeof text, "%7.2f％", x * 100);
      *value = text;
      return Verdict::kWrite;
    }
    case 71: {
      int64_t v = 0;
      if (is("06")) v = WholeNumber(Range(a1, 87, 106));
      if (is("07")) v = WholeNumber(Range(a2, 49, 68));
      if (v <= 0) return Verdict::kWrongType;
      char text[48];
      std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(v / 100),
                    static_cast<unsigned long long>(v % 100));
      *value = text;
      return Verdict::kWrite;
    }
    case 72: return when(is("06"), a1r(107, 119) + a2r(0, 6));
    case 73: return when(is("06"), Trimmed(Range(a2, 7, 51)));
    case 74: return when(is("06"), a2r(52, 66));
    case 75: return when(is("06"), Trimmed(Range(a2, 79, 108)));
    case 76: {
      const std::string_view company = Range(a1, 2, 3);
      std::string name;
      if (company == "C4") name = "盛大";
      if (company == "C5") name = "久游";
      if (company == "C6") name = "网龙";
      return when(is("07"), name);
    }
    case 77: return when(is("07"), Trimmed(a1r(69, 119) + a2r(0, 48)));
    case 78: return when(is("08"), a1r(67, 86));
    case 79: return when(is("08"), a1r(87, 92));
    case 80: return when(is("08"), a1r(93, 112));
    case 81: return when(is("09"), a1r(2, 21));
    case 82: return when(is("09"), a1r(22, 41));
    case 83: return when(t1112, a1r(67, 86));
    case 84: return when(t1112, Amount(Range(a1, 87, 98), 12));
    case 85: return when(t1112, Amount(Range(a1, 99, 108), 10));
    case 86: return when(t1112, a1r(111, 119) + a2r(0, 2));
    case 87: return when(is("12"), Amount(Range(a2, 3, 14), 12));
    case 88: return when(is("12"), a2r(15, 19));
    default: return Verdict::kWrite;
  }
}

// A tagged chip value ("TVR:" and the field) that leaves out its line when
// the field is empty.
Verdict Tagged(const char* tag, const char* field, size_t width, std::string* value) {
  if (Empty(field)) return Verdict::kEmpty;
  *value = tag;
  value->append(Text(field, width));
  return Verdict::kWrite;
}

// A plain value that leaves out its line when the field is empty.
Verdict NonEmpty(const char* field, size_t width, std::string* value) {
  if (Empty(field)) return Verdict::kEmpty;
  *value = std::string(Text(field, width));
  return Verdict::kWrite;
}

// An amount field of 12 characters that leaves out its line when empty.
Verdict NonEmptyAmount(const char* field, std::string* value) {
  if (Empty(field)) return Verdict::kEmpty;
  *value = Amount(Text(field, 12), 12);
  return Verdict::kWrite;
}

// The value of placeholder n; numbers without an entry give nothing.
Verdict PlaceholderValue(int n, std::string* value) {
  TransContext& c = gsCommdata;
  value->clear();
  switch (n) {
    case 1: *value = Text(gsTerminf.MCHT_NAME); break;
    case 2: *value = Text(c.resF042, 15); break;
    case 3: *value = Text(c.resF041, 8); break;
    case 4: *value = DateTime(); break;
    case 5:
      *value = Text(c.issuerCode, 8);
      CV_LOG(hlp::kDebug, "发卡行代码[%s]", value->c_str());
      break;
    case 6: {
      int32_t len = c.lenF002;
      if (len < 0) len = 0;
      if (len > 19) len = 19;
      *value = Text(c.resF002, static_cast<size_t>(len));
      break;
    }
    case 7: *value = Text(c.resF014, 4); break;
    case 8: *value = Text(c.transName); break;
    case 9: *value = Text(c.batchNo, 6); break;
    case 10: *value = Text(c.resF011, 6); break;
    case 11: *value = Text(c.resF037, 12); break;
    case 12: *value = Text(c.resF038, 6); break;
    case 13: *value = Text(c.resF999 + 15, 15); break;
    case 14: *value = Amount(Text(c.resF004, 12), 12); break;
    case 15:
    case 16:
    case 17: {
      if (c.remarkLen <= 3) return Verdict::kWrongType;
      int32_t len = c.remarkLen - 3;
      if (len > static_cast<int32_t>(sizeof c.remarkText)) len = sizeof c.remarkText;
      *value = Remark(Text(c.remarkText, static_cast<size_t>(len)));
      break;
    }
    case 18: *value = Text(c.slipExtra, 6); break;
    case 19: *value = Text(c.oldReference, 12); break;
    case 21: *value = IssuerBankName(); break;
    case 22: *value = Text(c.cardOrg, 3); break;
    case 23: {
      std::string_view half = Text(c.resF999, 15);
      while (!half.empty() && half.front() == ' ') half.remove_prefix(1);
      *value = half;
      break;
    }
    case 24: *value = Text(c.resF015, 4); break;
    case 25: *value = Text(c.acquirerCode, 8); break;
    case 50: return Tagged("ARQC:", c.tc, 16, value);
    case 51: return Tagged("TVR:", c.tvr, 10, value);
    case 52: return Tagged("TSI:", c.tsi, 4, value);
    case 53: return Tagged("AID:", c.aid, 32, value);
    case 54: return Tagged("ATC:", c.atc, 4, value);
    case 55: return Tagged("APPLAB:", c.appLabel, 16, value);
    case 56: return NonEmpty(c.applName, 16, value);
    case 57: return NonEmpty(c.item30, 8, value);
    case 58: {
      if (Empty(c.item31Amount)) return Verdict::kEmpty;
      const std::string_view text = Text(c.item31Amount, 12);
      *value = Amount(text, text.size());
      break;
    }
    case 59: return NonEmpty(c.foreignFlag, 1, value);
    case 60: return NonEmpty(c.item33Flag, 1, value);
    case 61: *value = Text(c.industry1); break;
    case 90:
    case 91:
    case 100: return Tagged("UNPR_NO:", c.unprNum, 8, value);
    case 101: return Tagged("AIP:", c.aip, 4, value);
    case 102: return Tagged("TERM_CAPA:", c.termCapa, 6, value);
    case 103: return Tagged("IAD:", c.iad, sizeof c.iad - 1, value);
    case 104: return Tagged("CSN:", c.csn, 3, value);
    case 105: return Tagged("CVMR:", c.cvmr, 6, value);
    case 166: return NonEmptyAmount(c.originalAmount, value);
    case 167: return NonEmptyAmount(c.bankDiscount, value);
    case 168: return NonEmptyAmount(c.merchantDiscount, value);
    case 169: return NonEmpty(c.promoOperator, 30, value);
    case 170: return NonEmpty(c.promoService, 30, value);
    case 171: return NonEmpty(c.allianceTrace, 30, value);
    case 172: return NonEmpty(c.promoContent, 60, value);
    case 173: return NonEmpty(c.discountInfo, 60, value);
    case 174: return NonEmptyAmount(c.pointAmount, value);
    case 175: return NonEmpty(c.pointTrace, 6, value);
    case 176: return NonEmpty(c.pointRef, 12, value);
    case 177: return NonEmpty(c.schemeDiscount, 60, value);
    default:
      if (n >= 63 && n <= 88) return CardTypeValue(n, value);
      break;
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

int ExpandSlipLine(const char* line, char* out) {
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
      const Verdict verdict = PlaceholderValue(number, &value);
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
  const size_t len = hlp::GbkPrefixLength(text, kSlipLineMax);
  std::memcpy(out, text.data(), len);
  out[len] = '\0';
  return 0;
}

int BuildTemplateSlip() {
  std::FILE* slip = std::fopen(gsSlipPath, "w+b");
  if (slip == nullptr) {
    CV_LOG(hlp::kError, "打开[%s]文件失败", gsSlipPath);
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
  bool more = true;
  while (more) {
    line.clear();
    int c;
    while ((c = std::getc(fmt)) != EOF) {
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    more = c != EOF;
    if (line.empty() || line.compare(0, 2, "##") == 0) break;
    // A NUL byte ends the line's text as any C text.
    if (ExpandSlipLine(line.c_str(), out) != 0) continue;
    size_t len = std::strlen(out);
    while (len > 0 && (out[len - 1] == '\r' || out[len - 1] == '\n')) --len;
    std::fwrite(out, 1, len, slip);
    std::fwrite("\r\n", 1, 2, slip);
  }
  std::fclose(fmt);
  std::fclose(slip);
  CV_LOG(hlp::kAlways, "生成签购单[%s]文件成功", gsSlipPath);
  return 0;
}

}  // namespace carvex
