// The engine's log: every line goes to vekrdx.log in the current directory.
#ifndef VEK_CARVEX_CARVEX_LOG_H_
#define VEK_CARVEX_CARVEX_LOG_H_

#include "common/log.h"

namespace carvex {
inline constexpr const char* kLogFile = "vekrdx.log";
}  // namespace carvex

#define CV_LOG(level, ...) ::hlp::LibraryLog().Write((level), __LINE__, __FILE__, ::carvex::kLogFile, __VA_ARGS__)
#define CV_DUMP(level, data, len, ...) \
  ::hlp::LibraryLog().WriteHex((level), __LINE__, __FILE__, ::carvex::kLogFile, (data), (len), __VA_ARGS__)

#endif  // VEK_CARVEX_CARVEX_LOG_H_
