#include "common/ini.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/text.h"
#include "platform/files.h"

namespace common {

namespace {

// Longest piece of a line read at once.
constexpr size_t kPieceMax = 255;

bool IsHeader(std::string_view t) { return !t.empty() && t.front() == '[' && t.back() == ']'; }

// Classifies the pieces of a file one after the other.
class Scanner {
 public:
  enum Step { kMore, kKeyLine, kSectionEnd };

  Scanner(std::string_view section, std::string_view key) : section_(section), key_(key) {}

  bool in_section() const { return in_section_; }
  // The value of the key line just seen.
  std::string_view value() const { return value_; }

  Step Feed(std::string_view piece) {
    std::string_view t = TrimLine(piece);
    if (!in_section_) {
      if (t.size() < 3 || IsCommentLine(t)) return kMore;
      if (t.size() == section_.size() + 2 && t.front() == '[' && t.back() == ']' &&
          t.substr(1, section_.size()) == section_) {
        in_section_ = true;
      }
      return kMore;
    }
    if (t.empty() || IsCommentLine(t)) return kMore;
    if (t.size() > key_.size() && t.substr(0, key_.size()) == key_ && t[key_.size()] == '=') {
      value_ = t.substr(key_.size() + 1);
      return kKeyLine;
    }
    if (IsHeader(t)) return kSectionEnd;
    return kMore;
  }

 private:
  std::string_view section_;
  std::string_view key_;
  bool in_section_ = false;
  std::string_view value_;
};

// Length of the piece of `content` that starts at `pos`: up to and with the
// next LF, at most 255 bytes.
size_t PieceLength(std::string_view content, size_t pos) {
  size_t limit = content.size() - pos < kPieceMax ? content.size() - pos : kPieceMax;
  const void* lf = std::memchr(content.data() + pos, '\n', limit);
  return lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - (content.data() + pos)) + 1 : limit;
}

// The line end a file uses: that of its first line, CR LF when it has none.
std::string_view FileLineEnd(std::string_view content) {
  size_t lf = content.find('\n');
  if (lf == std::string_view::npos || (lf > 0 && content[lf - 1] == '\r')) return "\r\n";
  return "\n";
}

// Line end at the end of a piece ("\r\n", "\n" or none).
std::string_view PieceLineEnd(std::string_view piece) {
  if (piece.size() >= 2 && piece.substr(piece.size() - 2) == "\r\n") return "\r\n";
  if (!piece.empty() && piece.back() == '\n') return "\n";
  return "";
}

// The host link logs its own configuration misses; the other libraries'
// callers log them.
void LogMiss(int result, const char* file) {
  Logger& log = LibraryLog();
  if (!log.config().logs_cfg_misses) return;
  if (result == kCfgNoFile) {
    log.Write(kError, __LINE__, __FILE__, "COMM-1.0", "[HLP_GetCfgItem]失败return -1 打开[%s]", file);
  } else {
    log.Write(kError, __LINE__, __FILE__, "COMM-1.0", "[HLP_GetCfgItem]return %d", result);
  }
}

// Where this library's lines go: the host link's logger takes its module
// tag, the other libraries' loggers the file of the engine's log.
const char* LogTarget(const Logger& log) { return log.config().file_in_own_folder ? "COMM-1.0" : "vekrdx.log"; }

// Reads the next piece of a file as the lines are read: up to and with LF,
// at most 255 bytes. False at the end of the file.
bool ReadPiece(std::FILE* f, std::string* piece) {
  piece->clear();
  int c;
  while (piece->size() < kPieceMax && (c = std::getc(f)) != EOF) {
    piece->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece->empty();
}

}  // namespace

bool IsCfgValueWritable(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

int CfgFind(std::string_view content, std::string_view section, std::string_view key, std::string* value) {
  Scanner scanner(section, key);
  for (size_t pos = 0; pos < content.size();) {
    size_t n = PieceLength(content, pos);
    Scanner::Step step = scanner.Feed(content.substr(pos, n));
    if (step == Scanner::kKeyLine) {
      value->assign(scanner.value().substr(0, kCfgValueMax));
      return kCfgOk;
    }
    if (step == Scanner::kSectionEnd) return kCfgNoKey;
    pos += n;
  }
  return scanner.in_section() ? kCfgNoKey : kCfgNoSection;
}

void CfgFindKeys(std::string_view content, std::string_view section, std::span<const char* const> keys,
                 std::string* values, bool* found) {
  std::fill(found, found + keys.size(), false);
  std::vector<std::string_view> wanted(keys.begin(), keys.end());
  bool in_section = false;
  size_t next = 0;  // files list their keys in order: the key after the last one found is tried first
  for (size_t pos = 0; pos < content.size();) {
    size_t n = PieceLength(content, pos);
    std::string_view t = TrimLine(content.substr(pos, n));
    pos += n;
    // The same reading of lines as CfgFind's scanner.
    if (!in_section) {
      in_section = t.size() >= 3 && t.size() == section.size() + 2 && t.front() == '[' && t.back() == ']' &&
                   t.substr(1, section.size()) == section;
      continue;
    }
    if (t.empty() || IsCommentLine(t)) continue;
    const size_t eq = t.find('=');
    if (eq != std::string_view::npos && eq > 0) {
      const std::string_view key = t.substr(0, eq);
      for (size_t k = 0, i = next; k < wanted.size(); ++k, i = i + 1 < wanted.size() ? i + 1 : 0) {
        if (wanted[i].size() == key.size() && !found[i] && wanted[i] == key) {
          values[i].assign(t.substr(eq + 1, kCfgValueMax));
          found[i] = true;
          next = i + 1 < wanted.size() ? i + 1 : 0;
          break;
        }
      }
    }
    if (IsHeader(t)) return;
  }
}

int CfgUpdate(std::string_view content, std::string_view section, std::string_view key, std::string_view value,
              std::string* out) {
  if (!IsCfgValueWritable(value)) return kCfgNoKey;
  Scanner scanner(section, key);
  std::string key_value = std::string(key) + "=" + std::string(value);
  for (size_t pos = 0; pos < content.size();) {
    size_t n = PieceLength(content, pos);
    std::string_view piece = content.substr(pos, n);
    Scanner::Step step = scanner.Feed(piece);
    if (step == Scanner::kKeyLine) {
      std::string_view end = PieceLineEnd(piece);
      std::string_view rest = content.substr(pos + n);
      // A piece cut from a longer line has no line end of its own; the new
      // line must not run into what follows it.
      if (end.empty() && !rest.empty()) end = FileLineEnd(content);
      size_t room = n - PieceLineEnd(piece).size();
      std::string line =
          key_value.size() <= room ? HLP_PadSpaces(key_value.c_str(), static_cast<int>(room)) : key_value;
      std::string result(content.substr(0, pos));
      result += line;
      result += end;
      result += rest;
      *out = std::move(result);
      return kCfgOk;
    }
    if (step == Scanner::kSectionEnd) {
      // The key goes in as the last line of its section, before this header.
      std::string_view tail = content.substr(pos);
      if (tail.size() > kCfgInsertTailMax) return kCfgNoKey;
      std::string result(content.substr(0, pos));
      result += key_value;
      result += FileLineEnd(content);
      result += tail;
      *out = std::move(result);
      return kCfgOk;
    }
    pos += n;
  }
  if (!scanner.in_section()) return kCfgNoSection;
  // The file ended inside the section: the key becomes its last line. A
  // last line without a line end gets one first, so the two stay apart.
  std::string result(content);
  if (!content.empty() && content.back() != '\n') result += FileLineEnd(content);
  result += key_value;
  result += FileLineEnd(content);
  *out = std::move(result);
  return kCfgOk;
}

int HLP_GetCfgItem(const char* file, const char* section, const char* key, char* value) {
  std::FILE* f = std::fopen(file, "rb");
  if (f == nullptr) {
    LogMiss(kCfgNoFile, file);
    return kCfgNoFile;
  }
  Scanner scanner(section, key);
  std::string piece;
  int result = kCfgNoSection;
  while (ReadPiece(f, &piece)) {
    Scanner::Step step = scanner.Feed(piece);
    if (step == Scanner::kKeyLine) {
      std::string_view v = scanner.value().substr(0, kCfgValueMax);
      std::memcpy(value, v.data(), v.size());
      value[v.size()] = '\0';
      std::fclose(f);
      return kCfgOk;
    }
    if (step == Scanner::kSectionEnd) break;
  }
  std::fclose(f);
  if (scanner.in_section()) result = kCfgNoKey;
  LogMiss(result, file);
  return result;
}

namespace {
constexpr size_t kSnapshotMax = 1 << 20;
}  // namespace

CfgSnapshot::CfgSnapshot(const char* file) : file_(file) {
  std::FILE* f = std::fopen(file, "rb");
  if (f == nullptr) return;  // Get reads (and logs) key by key
  char buf[4096];
  size_t got;
  while (content_.size() <= kSnapshotMax && (got = std::fread(buf, 1, sizeof buf, f)) > 0) content_.append(buf, got);
  held_ = std::ferror(f) == 0 && content_.size() <= kSnapshotMax;
  std::fclose(f);
  if (!held_) content_.clear();
}

int CfgSnapshot::Get(const char* section, const char* key, char* value) const {
  if (!held_) return HLP_GetCfgItem(file_.c_str(), section, key, value);
  std::string found;
  int r = CfgFind(content_, section, key, &found);
  if (r != kCfgOk) {
    LogMiss(r, file_.c_str());
    return r;
  }
  // As read from the file: the value stops at a NUL byte.
  size_t n = found.find('\0');
  if (n == std::string::npos) n = found.size();
  std::memcpy(value, found.data(), n);
  value[n] = '\0';
  return kCfgOk;
}

int HLP_SetCfgItem(const char* file, const char* section, const char* key, const char* value) {
  if (value == nullptr || !IsCfgValueWritable(value)) {
    Logger& log = LibraryLog();
    log.Write(kError, __LINE__, __FILE__, LogTarget(log), "[HLP_SetCfgItem]值含回车或换行,不写入[%s][%s]%s", file,
              section, key);
    return kCfgNoKey;
  }
  // The file must exist and be writable, as for an update in place.
  std::FILE* f = std::fopen(file, "r+b");
  if (f == nullptr) return kCfgNoFile;
  std::string content;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, got);
  bool read_ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!read_ok) return kCfgNoKey;

  std::string updated;
  int result = CfgUpdate(content, section, key, value, &updated);
  if (result != kCfgOk) return result;
  return platform::ReplaceFileContents(file, updated) ? kCfgOk : kCfgNoKey;
}

void HLP_TrimLine(char* text) {
  if (text == nullptr) return;
  std::string_view t = TrimLine(text);
  std::memmove(text, t.data(), t.size());
  text[t.size()] = '\0';
}

const char* HLP_PadSpaces(const char* text, int width) {
  static char buffer[8192];
  size_t w = width < 0 ? 0 : static_cast<size_t>(width);
  if (w > sizeof buffer - 1) w = sizeof buffer - 1;
  size_t len = text != nullptr ? std::strlen(text) : 0;
  if (len > w) len = w;
  if (len > 0) std::memcpy(buffer, text, len);
  std::memset(buffer + len, ' ', w - len);
  buffer[w] = '\0';
  return buffer;
}

}  // namespace common
