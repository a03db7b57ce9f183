// The running text log of a library: one line per event with a level, a
// local time stamp, the source location and a module tag, appended to a
// plain text file; exchanged bytes as hex dumps; a file of 100 MiB or more
// is moved aside. A line that cannot be written is dropped, never reported.
//
// One component serves every library; each library links its own copy
// (statically) and hands it the library's own LogConfig.
#ifndef VEK_COMMON_LOG_H_
#define VEK_COMMON_LOG_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace common {

enum LogLevel { kAlways = 0, kFatal = 1, kError = 2, kWarn = 3, kHint = 4, kDebug = 5, kData = 6 };

// A file at or above this size is moved to "<path>.<YYYYMMDDhhmmss>" before
// the next line is written.
inline constexpr int64_t kRollOverSize = 104857600;

// How a library logs. Each library declares its own; until a library hands
// its configuration over, the instance logs with these defaults.
struct LogConfig {
  bool short_stamp = false;         // YYMMDDhhmm instead of YYYYMMDDhhmmss
  int location_width = 20;          // underscore field of "file:line"
  const char* fixed_tag = nullptr;  // module text; nullptr: the caller's tag in a field of 10
  size_t longest_line = 1024;       // a line is cut to this many characters
  bool dumps = true;                // hex dumps are written at all
  bool blank_lines_after_dump = false;
  bool create_folders = false;      // missing folders of the log path are created
  bool file_in_own_folder = false;  // the file is chosen in the library's folder, not given
  bool logs_cfg_misses = false;     // configuration reads log their failures themselves
  // With file_in_own_folder: the first of these names that exists in the
  // folder, else the last one.
  std::span<const char* const> folder_files = {};
};

class Logger {
 public:
  Logger() = default;
  explicit Logger(const LogConfig& config) : config_(config) {}

  const LogConfig& config() const { return config_; }
  void set_config(const LogConfig& config) { config_ = config; }

  // Thresholds: a line or dump is written when its level is not above them.
  void set_levels(int message_level, int dump_level) {
    message_level_ = message_level;
    dump_level_ = dump_level;
  }
  int message_level() const { return message_level_; }
  int dump_level() const { return dump_level_; }
  // True when a dump of `level` would be written: its bytes need preparing.
  bool WillDump(int level) const { return config_.dumps && level <= dump_level_; }

  // Folder in which a library that chooses its own file looks for it.
  void set_folder(const std::string& folder) { folder_ = folder; }
  const std::string& folder() const { return folder_; }

  // `tag_or_file` is the module tag when the library chooses its file,
  // otherwise the path of the log file.
  void Write(int level, int source_line, const char* source_file, const char* tag_or_file, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  void VWrite(int level, int source_line, const char* source_file, const char* tag_or_file, const char* format,
              va_list args) __attribute__((format(printf, 6, 0)));

  void WriteHex(int level, int source_line, const char* source_file, const char* tag_or_file, const void* data,
                int length, const char* format, ...) __attribute__((format(printf, 8, 9)));
  void VWriteHex(int level, int source_line, const char* source_file, const char* tag_or_file, const void* data,
                 int length, const char* format, va_list args) __attribute__((format(printf, 8, 0)));

  // The file the next line goes to.
  std::string FilePath(const char* tag_or_file) const;

  // While a sink is set, every line and dump is handed to it, whole,
  // instead of being appended to a file (nullptr: back to the file).
  using Sink = void (*)(const std::string& bytes);
  void set_sink(Sink sink) { sink_ = sink; }

 private:
  std::string Prefix(int level, int source_line, const char* source_file, const char* tag) const;
  std::string FormatLine(int level, int source_line, const char* source_file, const char* tag_or_file,
                         const char* format, va_list args) const;
  // Appends `bytes` to the file in one write, after moving a full file
  // aside. Whatever fails drops the bytes.
  void Append(const std::string& path, const std::string& bytes, bool may_create_folders) const;

  LogConfig config_;
  int message_level_ = 3;
  int dump_level_ = 3;
  std::string folder_;
  Sink sink_ = nullptr;
};

// The instance of the library this component is linked into.
Logger& LibraryLog();

// The facility's calls under the names the libraries use; they go to
// LibraryLog().
void HLP_WriteLog(int level, int source_line, const char* source_file, const char* tag_or_file, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void HLP_WriteHexLog(int level, int source_line, const char* source_file, const char* tag_or_file, const void* data,
                     int length, const char* format, ...) __attribute__((format(printf, 7, 8)));

// Current local time: style 1 "YYYYMMDDhhmmss" (14 characters), style 3
// "YYMMDDhhmm" (10 characters, year minus 2000). `out` holds 15 bytes.
// Any other style gives an empty text.
void HLP_TimeStamp(char* out, int style);

}  // namespace common

#endif  // VEK_COMMON_LOG_H_
