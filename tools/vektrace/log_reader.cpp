/*
 * Turns a log's raw bytes into entries: ReadLog splits the data into lines and ParseLine takes the
 * fields of each kit line. A ruler line right after an entry switches ReadLog to ParseDumpRow,
 * whose rows are appended to that entry's bytes until a line fails to be a row. StampSeconds turns
 * a 14-digit stamp into seconds, and IsSequence also uses it to check a sequence number's leading
 * time. Clean is the path for text bound for output: it replaces control bytes, masks track data,
 * then masks every remaining long digit run, sparing only a labelled merchant or sequence number
 * of exactly its shape.
 */
#include "log_reader.h"

#include "common/card_mask.h"

namespace vektrace {

namespace {

// The index in this table is the level stored in Entry; ParseLine's loop over seven names depends
// on its size.
constexpr const char* kLevelNames[] = {"ALWAYS", "FATAL", "ERROR", "WARN", "HINT", "DEBUG", "DATA"};
// Only the start of a line is compared with this, so a ruler followed by more text still opens a
// dump.
constexpr std::string_view kRuler = "-1--2--3--4--5--6--7--8-Hex-2--3--4--5--6--7--8";
// A dump row: 16 cells of "xx " (48 columns), six spaces, the text part.
constexpr size_t kHexColumns = 48;
constexpr size_t kRowBytes = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only lowercase hex digits are recognised; any other character gives -1, which ends a dump row.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Returns the text up to the next '|' and advances *rest past it; with no '|' left, the whole
// remainder is returned and *rest becomes empty.
std::string_view Field(std::string_view* rest) {
  const size_t bar = rest->find('|');
  if (bar == std::string_view::npos) {
    std::string_view all = *rest;
    *rest = {};
    return all;
  }
  std::string_view f = rest->substr(0, bar);
  rest->remove_prefix(bar + 1);
  return f;
}

std::string_view TrimLeft(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  return s;
}

}  // namespace

bool ParseLine(std::string_view line, Entry* e) {
  std::string_view rest = line;
  const std::string_view level = Field(&rest);
  // The level field is padded to six characters, as in " DEBUG" or "ALWAYS"; a line with nothing
  // after that field is not a kit line.
  if (level.size() != 6 || rest.empty()) return false;
  const std::string_view name = TrimLeft(level, ' ');
  int n = -1;
  for (int i = 0; i < 7; ++i) {
    if (name == kLevelNames[i]) n = i;
  }
  if (n < 0) return false;
  const std::string_view stamp = Field(&rest);
  // 14 digits for a full stamp, 10 for the short form that FullStamp widens.
  if (stamp.size() != 14 && stamp.size() != 10) return false;
  for (char c : stamp) {
    if (!IsDigit(c)) return false;
  }
  const std::string_view where = Field(&rest);
  // The location field is padded with '_' to 20 or 30 characters; only leading padding is
  // stripped.
  if (where.size() != 20 && where.size() != 30) return false;
  // The tag is a fixed word, or a padded field of 10; the text may hold '|'.
  const size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  const std::string_view tag = TrimLeft(rest.substr(0, bar), '_');
  e->level = n;
  e->stamp.assign(stamp);
  e->where.assign(TrimLeft(where, '_'));
  e->tag.assign(tag);
  // Any tag other than the two named ones is taken as hostlink's.
  e->source = tag == "tillface" ? Source::kAllgate : tag == "cvex" ? Source::kEngine : Source::kHostlink;
  std::string_view text = rest.substr(bar + 1);
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  e->text.assign(text);
  // ReadLog reuses one Entry for every line, so the previous entry's dump data must be reset here;
  // e->line is set by the caller.
  e->dump = false;
  e->bytes.clear();
  return true;
}

bool ParseDumpRow(std::string_view line, std::vector<uint8_t>* bytes) {
  if (line.size() < 3) return false;
  uint8_t row[kRowBytes];
  size_t count = 0;
  size_t col = 0;
  // Reads "xx " cells from column 0 until 16 bytes are read, the 48-column hex area ends, or a
  // cell is not two lowercase hex digits followed by a space.
  while (count < kRowBytes && col + 3 <= line.size() && col < kHexColumns) {
    const int hi = HexValue(line[col]);
    const int lo = HexValue(line[col + 1]);
    if (hi < 0 || lo < 0 || line[col + 2] != ' ') break;
    row[count++] = static_cast<uint8_t>(hi * 16 + lo);
    col += 3;
  }
  if (count == 0) return false;
  // The rest of the hex part is padding, then six spaces before the text.
  const size_t text_at = kHexColumns + 6;
  if (line.size() < text_at) return false;
  for (size_t i = col; i < text_at; ++i) {
    if (line[i] != ' ') return false;
  }
  // The text part holds one character per byte, so its length must equal the cell count: a last
  // row of 5 bytes is 15 hex columns, 39 spaces and 5 characters, 59 in all.
  if (line.size() - text_at != count) return false;
  // Bytes are appended only after the whole row passes, so a rejected line leaves *bytes
  // untouched.
  bytes->insert(bytes->end(), row, row + count);
  return true;
}

void ReadLog(std::string_view data, LogRead* out) {
  size_t pos = 0;
  // Counts every line, dump rows and blank lines included, and starts again with each call, so
  // Entry::line is the line number within one file.
  size_t number = 0;
  // 0 no dump, 1 a header seen (ruler next), 2 inside rows.
  int dump_state = 0;
  Entry e;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    // May step one past the end after the last line; the loop condition then stops.
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (dump_state == 1) {
      if (line.substr(0, kRuler.size()) == kRuler) {
        // The header is the entry pushed just before, since state 1 is set only right after a
        // push.
        out->entries.back().dump = true;
        dump_state = 2;
        continue;
      }
      // No ruler followed, so this line is parsed below as a kit line or counted as junk.
      dump_state = 0;
    } else if (dump_state == 2) {
      std::vector<uint8_t>& bytes = out->entries.back().bytes;
      if (bytes.size() < kMaxDump && ParseDumpRow(line, &bytes)) continue;
      // Once the dump is full, rows are no longer appended: each non-empty line that is not a kit
      // line is dropped, while a blank line or a kit line ends the dump and is handled below.
      if (bytes.size() >= kMaxDump && !line.empty() && !ParseLine(line, &e)) continue;
      dump_state = 0;
    }
    // Blank lines count as neither entries nor junk.
    if (line.empty()) continue;
    if (!ParseLine(line, &e)) {
      ++out->junk;
      continue;
    }
    e.line = number;
    out->entries.push_back(e);
    // Any line may head a dump: the ruler line after it says so.
    dump_state = 1;
  }
}

std::string FullStamp(const std::string& stamp) {
  if (stamp.size() == 14) return stamp;
  // This gives 12 digits without seconds, which StampSeconds rejects.
  if (stamp.size() == 10) return "20" + stamp;
  return "";
}

long long StampSeconds(const std::string& s) {
  // Returns -1 for a wrong length, a non-digit, or a month or day out of range; hours, minutes and
  // seconds are not range-checked here, so IsSequence checks them itself.
  if (s.size() != 14) return -1;
  for (char c : s) {
    if (!IsDigit(c)) return -1;
  }
  auto num = [&](size_t at, size_t n) { return std::stoll(s.substr(at, n)); };
  long long y = num(0, 4);
  const long long m = num(4, 2);
  const long long d = num(6, 2);
  if (m < 1 || m > 12 || d < 1 || d > 31) return -1;
  // Days from the civil date (proleptic Gregorian).
  y -= m <= 2;
  const long long era = y / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 730425;  // days since 2000-03-01
  return days * 86400 + num(8, 2) * 3600 + num(10, 2) * 60 + num(12, 2);
}

namespace {

constexpr size_t kMerchantDigits = 15;
constexpr size_t kSequenceDigits = 20;

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool IsMerchant(std::string_view v) { return v.size() == kMerchantDigits && AllDigits(v); }

// YYYYMMDDhhmmss of a real time, then six digits.
bool IsSequence(std::string_view v) {
  if (v.size() != kSequenceDigits || !AllDigits(v)) return false;
  auto num = [&](size_t at) { return (v[at] - '0') * 10 + (v[at + 1] - '0'); };
  // StampSeconds checks the month and day; the hour, minute and second digits are checked here.
  return StampSeconds(std::string(v.substr(0, 14))) >= 0 && num(8) < 24 && num(10) < 60 && num(12) < 60;
}

// The label just before `at` (skipping up to two of "=:[ "), when it names
// a merchant number ('m') or a sequence number ('s'); 0 for any other.
char LabelBefore(std::string_view s, size_t at) {
  size_t end = at;
  // In "seq=[0123..." both '[' and '=' are skipped before the label is matched; a third separator
  // would stop the match.
  for (int i = 0; i < 2 && end > 0 && std::string_view("=:[ ").find(s[end - 1]) != std::string_view::npos; ++i) --end;
  const std::string_view before = s.substr(0, end);
  auto ends = [&](std::string_view label) {
    return before.size() >= label.size() && before.substr(before.size() - label.size()) == label;
  };
  // A label matches only as an exact byte suffix with no case folding, so "Merchant" before a run
  // gives 0.
  if (ends("商户号") || ends("商户编号") || ends("merchant")) return 'm';
  if (ends("seq")) return 's';
  return 0;
}

// Track data: digits with a '=' or 'D' separator between digits keep
// their first six characters only.
void MaskTracks(std::string& s) {
  for (size_t i = 0; i < s.size();) {
    if (!IsDigit(s[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    size_t digits = 0;
    bool separated = false;
    while (j < s.size()) {
      if (IsDigit(s[j])) {
        ++digits;
        ++j;
      } else if ((s[j] == '=' || s[j] == 'D') && j + 1 < s.size() && IsDigit(s[j + 1])) {
        separated = true;
        ++j;
      } else {
        break;
      }
    }
    // Only runs that contain a separator are masked here; plain digit runs are left to Clean's
    // second pass. For "6222021234567890123=2512", a run of 23 digits with '=', every character
    // from the seventh to the end, the '=' included, becomes '*'.
    if (separated && digits >= common::kCardRunDigits) {
      for (size_t k = i + 6; k < j; ++k) s[k] = '*';
    }
    i = j;
  }
}

}  // namespace

std::string Clean(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes are replaced one for one, so offsets stay the same and GBK bytes of 0x80 and above
    // pass through.
    if (b < 0x20 || b == 0x7F) c = '.';
  }
  // Track masking runs first: its '*' characters break up the run, so the second pass no longer
  // sees those digits.
  MaskTracks(s);
  // Every run long enough to be a card number is masked, but for the two
  // numbers whose label and shape say what they are.
  for (size_t i = 0; i < s.size();) {
    if (!IsDigit(s[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && IsDigit(s[j])) ++j;
    const std::string_view run = std::string_view(s).substr(i, j - i);
    const char label = LabelBefore(s, i);
    // The run is judged as a whole: a merchant label before a 16-digit run still gets it masked,
    // since IsMerchant needs exactly 15 digits.
    const bool keep = (label == 'm' && IsMerchant(run)) || (label == 's' && IsSequence(run));
    if (run.size() >= common::kCardRunDigits && !keep) common::MaskCardText(&s[i], j - i);
    i = j;
  }
  return s;
}

// Unlike Clean, no label is needed here; a value of any other shape goes through Clean's full
// masking.
std::string CleanMerchant(std::string_view value) { return IsMerchant(value) ? std::string(value) : Clean(value); }

std::string CleanSequence(std::string_view value) { return IsSequence(value) ? std::string(value) : Clean(value); }

std::string WithYuan(const std::string& amount) {
  if (amount.size() != 12 || !AllDigits(amount)) return amount;
  const size_t lead = amount.find_first_not_of('0');
  // Yuan are the first ten digits without leading zeros and fen are the last two: in
  // "000000012345" the first non-zero digit is at 7, giving "123" and "45", so "(123.45)"; with
  // lead at 10 or beyond, or all zeros, the yuan part is "0", as in "(0.05)".
  std::string yuan = lead == std::string::npos || lead >= 10 ? "0" : amount.substr(lead, 10 - lead);
  return amount + " (" + yuan + "." + amount.substr(10) + ")";
}

}  // namespace vektrace
