// vektrace's reader on any bytes: cut lines, junk, other encodings, huge
// lines and dumps. Neither its text report nor its page may hold a run of
// 13 or more digits: every card number they show is masked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calls.h"
#include "log_reader.h"
#include "report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vektrace::LogRead read;
  vektrace::ReadLog(std::string_view(reinterpret_cast<const char*>(data), size), &read);
  const std::vector<vektrace::Call> calls = vektrace::BuildCalls(read.entries);
  vektrace::Selection all;
  for (const std::string& out : {vektrace::TextReport(calls, all, read.junk), vektrace::HtmlReport(calls, all)}) {
    size_t run = 0;
    for (char c : out) {
      run = c >= '0' && c <= '9' ? run + 1 : 0;
      if (run >= 13) std::abort();
    }
  }
  return 0;
}
