// Whole files as bytes, with a bound.
#ifndef VEK_TILLORA_FILE_BYTES_H_
#define VEK_TILLORA_FILE_BYTES_H_

#include <cstddef>
#include <string>

namespace tillora {

// Files the program reads whole (INI files, the slip) are at most this big;
// the rest of a bigger file is not read.
inline constexpr size_t kMaxFileBytes = 4 << 20;

// Reads up to `max` bytes of `path`; false when it cannot be opened or a
// read fails.
bool ReadFileBytes(const std::string& path, std::string* bytes, size_t max = kMaxFileBytes);

// The whole of `path` (at most kMaxFileBytes); false when it cannot be
// opened, a read fails or there is more. A file that is rewritten from
// what was read must have been read whole, or the rest would be lost.
bool ReadWholeFile(const std::string& path, std::string* bytes);

// Creates or truncates `path` and writes `bytes`; false on any failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace tillora

#endif  // VEK_TILLORA_FILE_BYTES_H_
