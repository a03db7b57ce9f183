/*
 * Fills ProcessStats on Linux from /proc/self: memory from statm and smaps_rollup, descriptors by
 * listing fd, and threads from status. Each helper opens, reads and closes its own file and gives
 * -1 when it cannot, which ReadProcessStats passes on.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/process_stats.h"

namespace platform {

namespace {

// The number after `key` in a "Key:   value ..." line of a /proc file, or -1.
int64_t ProcField(const char* path, const char* key) {
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return -1;
  int64_t value = -1;
  size_t key_len = std::strlen(key);
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    long long v = 0;
    // Matches the key as a line prefix, then skips blanks to the number; the first matching line
    // wins.
    if (std::strncmp(line, key, key_len) == 0 && std::sscanf(line + key_len, " %lld", &v) == 1) {
      value = v;
      break;
    }
  }
  std::fclose(f);
  return value;
}

int64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return -1;
  long long size = 0;
  long long resident = -1;
  if (std::fscanf(f, "%lld %lld", &size, &resident) != 2) resident = -1;
  std::fclose(f);
  // statm counts pages: 2500 resident pages of 4096 bytes give 10240000 bytes.
  return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the listing's own descriptor
}

}  // namespace

ProcessStats ReadProcessStats() {
  ProcessStats s{};
  s.working_set = ResidentBytes();
  // Private_Dirty is in kB, so 2048 becomes 2097152 bytes; without smaps_rollup the resident size
  // stands in.
  int64_t private_kb = ProcField("/proc/self/smaps_rollup", "Private_Dirty:");
  s.private_bytes = private_kb >= 0 ? private_kb * 1024 : s.working_set;
  s.open_handles = OpenDescriptors();
  s.threads = static_cast<int>(ProcField("/proc/self/status", "Threads:"));
  s.free_tls_indexes = -1;
  return s;
}

}  // namespace platform
