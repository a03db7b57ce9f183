// The engine's log: every line goes to vekrdx.log in the current directory,
// tagged cvex.
#ifndef VEK_CARVEX_CARVEX_LOG_H_
#define VEK_CARVEX_CARVEX_LOG_H_

#include "common/log.h"

namespace carvex {

inline constexpr const char* kLogFile = "vekrdx.log";

inline constexpr common::LogConfig kLogConfig = {.short_stamp = false,
                                                 .location_width = 20,
                                                 .fixed_tag = "cvex",
                                                 .longest_line = 1024,
                                                 .dumps = true,
                                                 .blank_lines_after_dump = true,
                                                 .create_folders = false,
                                                 .file_in_own_folder = false,
                                                 .logs_cfg_misses = false};

// The library's log instance, set to kLogConfig at its first use.
common::Logger& EngineLog();

}  // namespace carvex

#define CV_LOG(level, ...) ::carvex::EngineLog().Write((level), __LINE__, __FILE__, ::carvex::kLogFile, __VA_ARGS__)
#define CV_DUMP(level, data, len, ...) \
  ::carvex::EngineLog().WriteHex((level), __LINE__, __FILE__, ::carvex::kLogFile, (data), (len), __VA_ARGS__)

#endif  // VEK_CARVEX_CARVEX_LOG_H_
