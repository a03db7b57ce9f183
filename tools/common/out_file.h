// A file a simulator writes as it goes (a log, a capture): every line or
// piece flushed at once, so that a test reads it while the program runs.
#ifndef VEK_TOOLS_COMMON_OUT_FILE_H_
#define VEK_TOOLS_COMMON_OUT_FILE_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "console.h"

namespace simcommon {

class OutFile {
 public:
  OutFile() = default;
  ~OutFile() { Close(); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens `path` with fopen's `mode`; on failure tells
  // "cannot open WHATPATH: REASON" and returns false.
  bool Open(const std::string& path, const char* mode, const char* what, const Console& console);
  // Writes to `f`, which stays open.
  void Use(FILE* f) {
    Close();
    f_ = f;
  }
  void Close();
  bool IsOpen() const { return f_ != nullptr; }

  // `text` and a newline, flushed; nothing when not open.
  void Line(const std::string& text);
  // Bytes as they are; nothing when not open.
  void Write(const char* data, size_t size, bool flush);

 private:
  FILE* f_ = nullptr;
  bool owned_ = false;
};

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_OUT_FILE_H_
