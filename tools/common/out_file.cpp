/*
 * Wraps a FILE that OutFile either opened itself and later closes, or borrowed through Use and
 * leaves open. Writes to an OutFile that is not open are dropped.
 */
#include "out_file.h"

#include <cerrno>
#include <cstring>

namespace simcommon {

bool OutFile::Open(const std::string& path, const char* mode, const char* what, const Console& console) {
  Close();
  f_ = std::fopen(path.c_str(), mode);
  // Only a stream opened here is marked owned, so Close never closes a borrowed one.
  owned_ = f_ != nullptr;
  if (!f_) console.Error("cannot open %s%s: %s", what, path.c_str(), std::strerror(errno));
  return f_ != nullptr;
}

void OutFile::Close() {
  if (f_ && owned_) std::fclose(f_);
  f_ = nullptr;
  owned_ = false;
}

void OutFile::Line(const std::string& text) {
  if (!f_) return;
  std::fputs(text.c_str(), f_);
  std::fputc('\n', f_);
  // The flush after each line makes it readable by others at once.
  std::fflush(f_);
}

void OutFile::Write(const char* data, size_t size, bool flush) {
  if (!f_) return;
  std::fwrite(data, 1, size, f_);
  if (flush) std::fflush(f_);
}

}  // namespace simcommon
