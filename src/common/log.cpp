/*
 * Formats log lines with a prefix (level name, time stamp, source location, module tag) and hands
 * each line to a sink when one is set. Otherwise the line is appended to a file, and a full file
 * is first renamed to a dated name. Write and WriteHex pass through VWrite and VWriteHex, which
 * filter by level, build the text with FormatLine and pick the file with FilePath. The config
 * decides whether the tag argument is a module tag for the prefix or a file path. LibraryLog gives
 * the one shared Logger behind HLP_WriteLog and HLP_WriteHexLog.
 */
#include "common/log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"

namespace common {

namespace {

// Indexed by level 0 to 6; LevelName gives an empty name for any other level.
const char* const kLevelNames[] = {"ALWAYS", "FATAL", "ERROR", "WARN", "HINT", "DEBUG", "DATA"};

// This ruler line heads each hex dump.
const char kRuler[] = "-1--2--3--4--5--6--7--8-Hex-2--3--4--5--6--7--8  ---------ASCII CODE---------\n";

const char* LevelName(int level) { return level >= 0 && level <= 6 ? kLevelNames[level] : ""; }

// `text` right-aligned in a field of `width` underscores into `out`; a text
// as long as the field or longer keeps its first `width` characters.
void UnderscoreField(const char* text, size_t width, char* out, size_t out_size) {
  // The width is kept below out_size so the NUL always fits. Example: "abc" in a width of 6 gives
  // "___abc".
  if (width > out_size - 1) width = out_size - 1;
  size_t len = std::strlen(text);
  if (len >= width) {
    std::memcpy(out, text, width);
  } else {
    std::memset(out, '_', width - len);
    std::memcpy(out + width - len, text, len);
  }
  out[width] = '\0';
}

// Keeps the text after the last '/' or '\\', so "a/b\\c.cpp" gives "c.cpp".
const char* BaseName(const char* path) {
  if (path == nullptr) return "";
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

}  // namespace

void HLP_TimeStamp(char* out, int style) {
  platform::LocalTime t = platform::CurrentClock()->Now();
  // Every part is kept to its digits so the text always fits 15 bytes.
  auto two = [](int v) { return static_cast<unsigned>(v) % 100u; };
  if (style == 1) {
    std::snprintf(out, 15, "%04u%02u%02u%02u%02u%02u", static_cast<unsigned>(t.year) % 10000u, two(t.month), two(t.day),
                  two(t.hour), two(t.minute), two(t.second));
  } else if (style == 3) {
    std::snprintf(out, 15, "%02u%02u%02u%02u%02u", two(t.year - 2000), two(t.month), two(t.day), two(t.hour),
                  two(t.minute));
  } else {
    // Any other style gives an empty stamp.
    out[0] = '\0';
  }
}

std::string Logger::Prefix(int level, int source_line, const char* source_file, const char* tag) const {
  char location[300];
  std::snprintf(location, sizeof location, "%s:%d", BaseName(source_file), source_line);
  char module[16];
  // `module` is filled, and read, only when no fixed tag is configured.
  if (config_.fixed_tag == nullptr) UnderscoreField(tag != nullptr ? tag : "", 10, module, sizeof module);
  char field[64];
  UnderscoreField(location, static_cast<size_t>(config_.location_width), field, sizeof field);
  char stamp[16];
  HLP_TimeStamp(stamp, config_.short_stamp ? 3 : 1);
  // The prefix holds at most 99 characters.
  char buf[160];
  // %6s right-aligns the level name, so "ERROR" gets one leading space.
  int n = std::snprintf(buf, sizeof buf, "%6s|%s|%s|%s", LevelName(level), stamp, field,
                        config_.fixed_tag != nullptr ? config_.fixed_tag : module);
  // A negative snprintf result gives an empty prefix, and a longer prefix is cut to 99 characters.
  return std::string(buf, n < 0 ? 0 : (n > 99 ? 99 : static_cast<size_t>(n)));
}

std::string Logger::FormatLine(int level, int source_line, const char* source_file, const char* tag_or_file,
                               const char* format, va_list args) const {
  // The prefix is text, never a format: a '%' in a file name or tag cannot
  // reach vsnprintf.
  std::string line = Prefix(level, source_line, source_file, config_.file_in_own_folder ? tag_or_file : nullptr);
  // If the prefix and this separator already reach longest_line, the line is cut there and the
  // message is dropped.
  line.push_back('|');
  if (line.size() >= config_.longest_line) {
    line.resize(config_.longest_line);
    return line;
  }
  size_t room = config_.longest_line - line.size();
  char message[4097];
  // With room capped at 4096, vsnprintf never writes past `message`.
  if (room > sizeof message - 1) room = sizeof message - 1;
  int n = std::vsnprintf(message, room + 1, format != nullptr ? format : "", args);
  // vsnprintf returns the untruncated length, so at most `room` characters are appended. A result
  // of 0 or less adds nothing.
  if (n > 0) line.append(message, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
  return line;
}

std::string Logger::FilePath(const char* tag_or_file) const {
  // Without an own folder, the argument itself is the file path.
  if (!config_.file_in_own_folder) return tag_or_file != nullptr ? tag_or_file : "";
  const std::span<const char* const> names = config_.folder_files;
  if (names.empty()) return "";
  // Every name except the last is used only if that file already exists. The last name is the
  // fallback even when absent, so it is the one created.
  for (const char* name : names.first(names.size() - 1)) {
    std::string path = platform::JoinPath(folder_, name);
    if (platform::FileExists(path)) return path;
  }
  return platform::JoinPath(folder_, names.back());
}

void Logger::Append(const std::string& path, const std::string& bytes, bool may_create_folders) const {
  if (path.empty()) return;
  // Logs tell of transactions: only the till's account may read them.
  constexpr platform::FileAccess kAccess = platform::FileAccess::kOwnerOnly;
  platform::AppendFile file;
  if (!file.Open(path, kAccess)) {
    // Folders are created only when allowed, and opening is then tried once more.
    if (!may_create_folders || !platform::CreateDirectories(platform::DirectoryOf(path)) || !file.Open(path, kAccess)) {
      return;
    }
  }
  // A full file is moved to its dated name first; if that fails the bytes
  // are dropped.
  if (file.Size() >= kRollOverSize) {
    // The file is closed before the rename.
    file.Close();
    // The dated name is the path plus "." and a 14-digit stamp.
    if (!platform::RenameFile(path, path + "." + Stamp(false)) || !file.Open(path, kAccess)) return;
  }
  file.Write(bytes);
}

void Logger::Write(int level, int source_line, const char* source_file, const char* tag_or_file, const char* format,
                   ...) {
  va_list args;
  va_start(args, format);
  VWrite(level, source_line, source_file, tag_or_file, format, args);
  va_end(args);
}

void Logger::VWrite(int level, int source_line, const char* source_file, const char* tag_or_file, const char* format,
                    va_list args) {
  // The message threshold is clamped into 0..6 and stays clamped.
  if (message_level_ > kData) message_level_ = kData;
  if (message_level_ < kAlways) message_level_ = kAlways;
  // A message passes when its level is at most the threshold. Example: with the threshold at
  // kError, ERROR, FATAL and ALWAYS lines are written and WARN lines are dropped.
  if (level > message_level_) return;
  std::string line = FormatLine(level, source_line, source_file, tag_or_file, format, args);
  line.push_back('\n');
  // A set sink takes the line in place of the file.
  if (sink_ != nullptr) {
    sink_(line);
    return;
  }
  // Only plain lines may create missing folders; dumps pass false.
  Append(FilePath(tag_or_file), line, config_.create_folders);
}

void Logger::WriteHex(int level, int source_line, const char* source_file, const char* tag_or_file, const void* data,
                      int length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWriteHex(level, source_line, source_file, tag_or_file, data, length, format, args);
  va_end(args);
}

void Logger::VWriteHex(int level, int source_line, const char* source_file, const char* tag_or_file, const void* data,
                       int length, const char* format, va_list args) {
  // The dump threshold is not clamped.
  if (!config_.dumps || level > dump_level_) return;
  std::string out = FormatLine(level, source_line, source_file, tag_or_file, format, args);
  out.push_back('\n');
  out += kRuler;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // Null data dumps only the header line and the ruler.
  if (bytes == nullptr) length = 0;
  char hex[4];
  for (int row = 0; row < length; row += 16) {
    // The last row holds whatever is left, fewer than 16 bytes when the length is not a multiple
    // of 16.
    int count = length - row < 16 ? length - row : 16;
    size_t row_start = out.size();
    for (int i = 0; i < count; ++i) {
      std::snprintf(hex, sizeof hex, "%.2x ", bytes[row + i]);
      out += hex;
    }
    // Pads the hex part to 48 columns (16 bytes of 3 characters each) so a short last row keeps
    // its ASCII column under the ruler.
    out.append(48 - (out.size() - row_start), ' ');
    out.append(6, ' ');
    for (int i = 0; i < count; ++i) {
      unsigned char c = bytes[row + i];
      // Bytes below 0x20 show as '.', and 0x7F and above show as '*'.
      out.push_back(c < 0x20 ? '.' : (c >= 0x7F ? '*' : static_cast<char>(c)));
    }
    out.push_back('\n');
  }
  if (config_.blank_lines_after_dump) out += "\n\n";
  if (sink_ != nullptr) {
    sink_(out);
    return;
  }
  Append(FilePath(tag_or_file), out, false);
}

Logger& LibraryLog() {
  // A function-local static: it is built on the first call, and every later caller shares the same
  // Logger.
  static Logger log;
  return log;
}

void HLP_WriteLog(int level, int source_line, const char* source_file, const char* tag_or_file, const char* format,
                  ...) {
  va_list args;
  va_start(args, format);
  // The HLP_ wrappers hand their va_list to the shared logger.
  LibraryLog().VWrite(level, source_line, source_file, tag_or_file, format, args);
  va_end(args);
}

void HLP_WriteHexLog(int level, int source_line, const char* source_file, const char* tag_or_file, const void* data,
                     int length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryLog().VWriteHex(level, source_line, source_file, tag_or_file, data, length, format, args);
  va_end(args);
}

}  // namespace common
