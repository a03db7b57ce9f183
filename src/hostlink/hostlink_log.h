// The host link's log: lines tagged COMM-1.0 in a file of the library's own
// folder: vekips.log or vekrdx.log when one is there, else hostlink.log.
#ifndef VEK_HOSTLINK_HOSTLINK_LOG_H_
#define VEK_HOSTLINK_HOSTLINK_LOG_H_

#include <cstdint>
#include <vector>

#include "common/card_mask.h"
#include "common/log.h"

namespace hostlink {

// Module tag of every hostlink log line.
inline constexpr const char* kTag = "COMM-1.0";

inline constexpr const char* kLogFiles[] = {"vekips.log", "vekrdx.log", "hostlink.log"};

inline constexpr common::LogConfig kLogConfig = {.short_stamp = false,
                                                 .location_width = 20,
                                                 .fixed_tag = nullptr,
                                                 .longest_line = 4096,
                                                 .dumps = true,
                                                 .blank_lines_after_dump = false,
                                                 .create_folders = true,
                                                 .file_in_own_folder = true,
                                                 .logs_cfg_misses = true,
                                                 .folder_files = kLogFiles};

}  // namespace hostlink

#define HL_LOG(level, ...) ::common::LibraryLog().Write((level), __LINE__, __FILE__, ::hostlink::kTag, __VA_ARGS__)
// Host messages are dumped with their card data masked, on a copy.
#define HL_DUMP(level, bytes, count, ...)                                                               \
  do {                                                                                                  \
    if (::common::LibraryLog().WillDump(level)) {                                                       \
      const std::vector<uint8_t> hl_masked_ = ::common::MaskedHostMessage((bytes), (count));            \
      ::common::LibraryLog().WriteHex((level), __LINE__, __FILE__, ::hostlink::kTag, hl_masked_.data(), \
                                      static_cast<int>(hl_masked_.size()), __VA_ARGS__);                \
    }                                                                                                   \
  } while (0)

#endif  // VEK_HOSTLINK_HOSTLINK_LOG_H_
