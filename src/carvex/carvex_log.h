// The engine's log: every line goes to vekrdx.log in the current directory,
// tagged cvex.
#ifndef VEK_CARVEX_CARVEX_LOG_H_
#define VEK_CARVEX_CARVEX_LOG_H_

#include <cstdint>
#include <vector>

#include "common/card_mask.h"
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
// PIN pad payloads are dumped with their card data masked, on a copy.
#define CV_DUMP(level, bytes, count, ...)                                                                \
  do {                                                                                                   \
    if (::carvex::EngineLog().WillDump(level)) {                                                         \
      const std::vector<uint8_t> cv_masked_ = ::common::MaskedPadPayload((bytes), (count));              \
      ::carvex::EngineLog().WriteHex((level), __LINE__, __FILE__, ::carvex::kLogFile, cv_masked_.data(), \
                                     static_cast<int>(cv_masked_.size()), __VA_ARGS__);                  \
    }                                                                                                    \
  } while (0)

#endif  // VEK_CARVEX_CARVEX_LOG_H_
