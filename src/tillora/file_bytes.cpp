/*
 * Reads and writes whole files as raw bytes through stdio in binary mode. Reading stops at a byte
 * bound in 8 KiB chunks. ReadWholeFile asks for one byte past kMaxFileBytes so that a bigger file
 * is reported as failure rather than cut short.
 */
#include "tillora/file_bytes.h"

#include <algorithm>
#include <cstdio>

namespace tillora {

bool ReadFileBytes(const std::string& path, std::string* bytes, size_t max) {
  bytes->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[8192];
  while (bytes->size() < max) {
    size_t want = std::min(sizeof buf, max - bytes->size());
    size_t n = std::fread(buf, 1, want, f);
    if (n == 0) break;
    bytes->append(buf, n);
  }
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  return ReadFileBytes(path, bytes, kMaxFileBytes + 1) && bytes->size() <= kMaxFileBytes;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The fclose result counts because buffered bytes are only flushed there.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace tillora
