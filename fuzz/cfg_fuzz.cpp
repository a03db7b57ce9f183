// Configuration files come from the till's folder and may hold anything.
// Reading and updating must stay inside the bytes, and the file reader must
// agree with the in-memory reader.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "common/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string section = in.ConsumeRandomLengthString(60);
  std::string key = in.ConsumeRandomLengthString(60);
  std::string value = in.ConsumeRandomLengthString(60);
  std::string content = in.ConsumeRemainingBytesAsString();

  std::string found;
  int r = common::CfgFind(content, section, key, &found);
  if (r != 0 && r != -2 && r != -3) std::abort();
  if (r == 0 && found.size() > common::kCfgValueMax) std::abort();

  std::string out;
  int u = common::CfgUpdate(content, section, key, value, &out);
  if (u != 0 && u != -2 && u != -3) std::abort();
  // An update never loses what stood before the section.
  if (u == 0 && out.size() + 300 < content.size()) std::abort();

  // The file reader gives the same answer as the in-memory one (names with
  // a NUL cannot be passed as C texts). Writing, opening and removing a file
  // costs more than the rest of a run, so the round trip is made for one
  // input in kFileEvery; the first run always makes it, so reproducing a
  // saved input checks it. The file stays in the current folder rather than
  // /dev/shm: the syscalls, not the disk, are the cost, and a shared folder
  // would need a name per process.
  constexpr unsigned kFileEvery = 16;
  static unsigned runs = 0;
  const bool file_check = runs++ % kFileEvery == 0;
  if (file_check && section.find('\0') == std::string::npos && key.find('\0') == std::string::npos) {
    static const std::string path = "cfg_fuzz_" + std::to_string(static_cast<long>(std::rand())) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
      char buf[common::kCfgValueMax + 1];
      int fr = common::HLP_GetCfgItem(path.c_str(), section.c_str(), key.c_str(), buf);
      if (fr != r) std::abort();
      if (fr == 0 && found != std::string(buf)) {
        // A value with a NUL is cut there by the C text.
        if (found.find('\0') == std::string::npos) std::abort();
      }
      std::remove(path.c_str());
    }
  }
  return 0;
}
