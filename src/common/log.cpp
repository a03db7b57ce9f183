#include "common/log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"

namespace hlp {

const LogConfig kHostlinkLog = {false, 20, nullptr, 4096, true, false, true, true, true};
const LogConfig kCarvexLog = {false, 20, "cvex", 1024, true, true, false, false, false};
const LogConfig kAllgateLog = {true, 30, "tillface", 1024, false, false, false, false, false};

namespace {

const char* const kLevelNames[] = {"ALWAYS", "FATAL", "ERROR", "WARN", "HINT", "DEBUG", "DATA"};

const char kRuler[] = "-1--2--3--4--5--6--7--8-Hex-2--3--4--5--6--7--8  ---------ASCII CODE---------\n";

const char* LevelName(int level) { return level >= 0 && level <= 6 ? kLevelNames[level] : ""; }

// `text` right-aligned in a field of `width` underscores; a text as long as
// the field or longer keeps its first `width` characters.
std::string UnderscoreField(const std::string& text, size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), '_') + text;
}

std::string BaseName(const char* path) {
  if (path == nullptr) return std::string();
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  return base;
}

std::string Stamp(bool short_form) {
  char buf[16];
  HLP_TimeStamp(buf, short_form ? 3 : 1);
  return buf;
}

// Appends `bytes` to the file as one unit; failures drop them.
void Append(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

void HLP_TimeStamp(char* out, int style) {
  platform::LocalTime t = platform::CurrentClock()->Now();
  // Every part is kept to its digits so the text always fits 15 bytes.
  auto two = [](int v) { return static_cast<unsigned>(v) % 100u; };
  if (style == 1) {
    std::snprintf(out, 15, "%04u%02u%02u%02u%02u%02u", static_cast<unsigned>(t.year) % 10000u, two(t.month),
                  two(t.day), two(t.hour), two(t.minute), two(t.second));
  } else if (style == 3) {
    std::snprintf(out, 15, "%02u%02u%02u%02u%02u", two(t.year - 2000), two(t.month), two(t.day), two(t.hour),
                  two(t.minute));
  } else {
    out[0] = '\0';
  }
}

std::string Logger::Prefix(int level, int source_line, const char* source_file, const char* tag) const {
  std::string location = BaseName(source_file) + ":" + std::to_string(source_line);
  std::string module = config_.fixed_tag != nullptr ? std::string(config_.fixed_tag)
                                                    : UnderscoreField(tag != nullptr ? tag : "", 10);
  char buf[100];
  std::snprintf(buf, sizeof buf, "%6s|%s|%s|%s", LevelName(level), Stamp(config_.short_stamp).c_str(),
                UnderscoreField(location, static_cast<size_t>(config_.location_width)).c_str(),
                module.c_str());
  return buf;
}

std::string Logger::FormatLine(int level, int source_line, const char* source_file, const char* tag_or_file,
                               const char* format, va_list args) const {
  // The prefix is text, never a format: a '%' in a file name or tag cannot
  // reach vsnprintf.
  std::string line = Prefix(level, source_line, source_file, config_.file_in_own_folder ? tag_or_file : nullptr);
  line.push_back('|');
  if (line.size() >= config_.longest_line) {
    line.resize(config_.longest_line);
    return line;
  }
  size_t room = config_.longest_line - line.size();
  std::string message(room + 1, '\0');
  int n = std::vsnprintf(message.data(), message.size(), format != nullptr ? format : "", args);
  if (n > 0) line.append(message.data(), static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
  return line;
}

std::string Logger::FilePath(const char* tag_or_file) const {
  if (!config_.file_in_own_folder) return tag_or_file != nullptr ? tag_or_file : "";
  for (const char* name : {"vekips.log", "vekrdx.log"}) {
    std::string path = platform::JoinPath(folder_, name);
    if (platform::FileExists(path)) return path;
  }
  return platform::JoinPath(folder_, "hostlink.log");
}

bool Logger::RollOver(const std::string& path) const {
  int64_t size = platform::FileSize(path);
  if (size < kRollOverSize) return true;
  return platform::RenameFile(path, path + "." + Stamp(false));
}

void Logger::Write(int level, int source_line, const char* source_file, const char* tag_or_file,
                   const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWrite(level, source_line, source_file, tag_or_file, format, args);
  va_end(args);
}

void Logger::VWrite(int level, int source_line, const char* source_file, const char* tag_or_file,
                    const char* format, va_list args) {
  // The message threshold is clamped into 0..6 and stays clamped.
  if (message_level_ > kData) message_level_ = kData;
  if (message_level_ < kAlways) message_level_ = kAlways;
  if (level > message_level_) return;
  std::string line = FormatLine(level, source_line, source_file, tag_or_file, format, args);
  std::string path = FilePath(tag_or_file);
  if (path.empty() || !RollOver(path)) return;
  if (config_.create_folders && !platform::FileExists(path)) {
    platform::CreateDirectories(platform::DirectoryOf(path));
  }
  line.push_back('\n');
  Append(path, line);
}

void Logger::WriteHex(int level, int source_line, const char* source_file, const char* tag_or_file,
                      const void* data, int length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWriteHex(level, source_line, source_file, tag_or_file, data, length, format, args);
  va_end(args);
}

void Logger::VWriteHex(int level, int source_line, const char* source_file, const char* tag_or_file,
                       const void* data, int length, const char* format, va_list args) {
  // The dump threshold is not clamped.
  if (!config_.dumps || level > dump_level_) return;
  std::string out = FormatLine(level, source_line, source_file, tag_or_file, format, args);
  std::string path = FilePath(tag_or_file);
  if (path.empty() || !RollOver(path)) return;

  out.push_back('\n');
  out += kRuler;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (bytes == nullptr) length = 0;
  char hex[4];
  for (int row = 0; row < length; row += 16) {
    int count = length - row < 16 ? length - row : 16;
    size_t row_start = out.size();
    for (int i = 0; i < count; ++i) {
      std::snprintf(hex, sizeof hex, "%.2x ", bytes[row + i]);
      out += hex;
    }
    out.append(48 - (out.size() - row_start), ' ');
    out.append(6, ' ');
    for (int i = 0; i < count; ++i) {
      unsigned char c = bytes[row + i];
      out.push_back(c < 0x20 ? '.' : (c >= 0x7F ? '*' : static_cast<char>(c)));
    }
    out.push_back('\n');
  }
  if (config_.blank_lines_after_dump) out += "\n\n";
  Append(path, out);
}

Logger& LibraryLog() {
  static Logger log(kCarvexLog);
  return log;
}

void HLP_WriteLog(int level, int source_line, const char* source_file, const char* tag_or_file,
                  const char* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryLog().VWrite(level, source_line, source_file, tag_or_file, format, args);
  va_end(args);
}

void HLP_WriteHexLog(int level, int source_line, const char* source_file, const char* tag_or_file,
                     const void* data, int length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryLog().VWriteHex(level, source_line, source_file, tag_or_file, data, length, format, args);
  va_end(args);
}

}  // namespace hlp
