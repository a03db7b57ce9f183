// What the running process holds: memory, handles, threads and free
// thread-local-storage indexes. For leak checks and long-running soak
// programs that compare readings taken before and after many operations.
#ifndef VEK_PLATFORM_PROCESS_STATS_H_
#define VEK_PLATFORM_PROCESS_STATS_H_

#include <cstdint>

namespace platform {

struct ProcessStats {
  // Windows: committed private memory (PrivateUsage; under wine, which
  // leaves that 0, the committed private regions of the address space).
  // Linux: private dirty memory (smaps_rollup), or the resident size where
  // that is missing.
  int64_t private_bytes;
  // Resident memory: the working set on Windows, RSS on Linux.
  int64_t working_set;
  // Kernel handles on Windows, open file descriptors on Linux.
  int open_handles;
  int threads;
  // How many more thread-local-storage indexes TlsAlloc could hand out
  // (Windows); -1 on Linux. The count takes every free index for a moment,
  // so another thread's TlsAlloc during the reading may fail.
  int free_tls_indexes;
};

// Reads the current process's figures; a figure that cannot be read is -1.
ProcessStats ReadProcessStats();

}  // namespace platform

#endif  // VEK_PLATFORM_PROCESS_STATS_H_
