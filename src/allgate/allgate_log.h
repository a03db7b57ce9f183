// allgate's log: every line goes to vekrdx.log in the current directory
// (allgate's own folder during a call).
#ifndef VEK_ALLGATE_ALLGATE_LOG_H_
#define VEK_ALLGATE_ALLGATE_LOG_H_

#include "common/log.h"
#include "records/pos_ini.h"

namespace allgate {
// A relative name: the file lands in whatever directory is current when a line is written.
inline constexpr const char* kLogFile = "vekrdx.log";
// RunAllinOne sets these on the shared library log at the start of every call, before the call's
// first line.
inline constexpr common::LogConfig kLogConfig = {.short_stamp = true,
                                                 .location_width = 30,
                                                 .fixed_tag = "tillface",
                                                 .longest_line = 1024,
                                                 .dumps = false,
                                                 .blank_lines_after_dump = false,
                                                 .create_folders = false,
                                                 .file_in_own_folder = false,
                                                 .logs_cfg_misses = false};
using records::kPosIni;
// These are relative names too, so GetTransName and RspText read them from the current directory.
inline constexpr const char* kTranstypeIni = "transtype.ini";
inline constexpr const char* kRspIni = "rsp.ini";
using records::kPosSection;
}  // namespace allgate

// Each write passes the calling line and file, and kLogFile as the file to write to.
#define AG_LOG(level, ...) ::common::LibraryLog().Write((level), __LINE__, __FILE__, ::allgate::kLogFile, __VA_ARGS__)

#endif  // VEK_ALLGATE_ALLGATE_LOG_H_
