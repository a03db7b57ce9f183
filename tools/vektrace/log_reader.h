// The kit's text logs read back: each line split into level, time stamp,
// source location, module tag and text; each hex dump's rows joined into the
// bytes they show. Texts stay the bytes the log holds (GBK). Anything that
// is neither a line of the kit nor a row of a dump is counted and skipped.
#ifndef VEK_TOOLS_VEKTRACE_LOG_READER_H_
#define VEK_TOOLS_VEKTRACE_LOG_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vektrace {

// Which library wrote a line, from its module tag.
enum class Source { kAllgate, kEngine, kHostlink };

struct Entry {
  int level = 0;      // 0 ALWAYS .. 6 DATA
  std::string stamp;  // the stamp's digits: 14 (YYYYMMDDhhmmss) or 10 (YYMMDDhhmm)
  std::string where;  // source location without its padding
  std::string tag;    // module tag without its padding
  Source source = Source::kEngine;
  std::string text;   // the line's text, cut at kMaxText bytes
  bool dump = false;  // a dump's header line, with `bytes` its rows
  std::vector<uint8_t> bytes;
  size_t line = 0;  // line number in its file, from 1
};

struct LogRead {
  std::vector<Entry> entries;
  size_t junk = 0;  // lines that were neither
};

// A text longer than this is cut (the kit writes at most 4096 characters).
inline constexpr size_t kMaxText = 8192;
// A dump holds at most this many bytes (rows beyond it are skipped).
inline constexpr size_t kMaxDump = 1 << 20;

// Reads a whole log's bytes; appends to `out`.
void ReadLog(std::string_view data, LogRead* out);

// One line without its line end: true with *e filled when it is a line of
// the kit (level|stamp|location|tag|text).
bool ParseLine(std::string_view line, Entry* e);

// One row of a hex dump: its bytes appended to *bytes; false when the line
// is no row.
bool ParseDumpRow(std::string_view line, std::vector<uint8_t>* bytes);

// The stamp as YYYYMMDDhhmmss, or YYYYMMDDhhmm for a short stamp (century
// 20, no seconds); "" when it holds none.
std::string FullStamp(const std::string& stamp);

// Seconds since a fixed day of a 14-digit stamp, -1 when it is not one.
long long StampSeconds(const std::string& full);

// Text fit for output: control bytes become '.', card numbers and track
// data are masked. A merchant number (15 digits) or a call's sequence number
// (a time stamp and six digits) right after the label that names it stays
// whole: support needs them, and neither has a card number's length.
std::string Clean(std::string_view text);

// A field the decoder knows to be the merchant number or the sequence
// number: whole when it has exactly that shape, else cleaned as any text.
std::string CleanMerchant(std::string_view value);
std::string CleanSequence(std::string_view value);

// A 12-digit amount in fen with its yuan beside it: "000000012345
// (123.45)"; any other text as it is.
std::string WithYuan(const std::string& amount);

}  // namespace vektrace

#endif  // VEK_TOOLS_VEKTRACE_LOG_READER_H_
