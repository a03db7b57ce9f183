// Template lines are files an operator installs and may hold anything: the
// expansion stays inside its line buffer, always ends its text, and a line
// that is left out leaves nothing behind. The context is filled from the
// input too, so that every placeholder meets odd field contents.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/template_slip.h"
#include "common/text.h"

namespace {

// The call state the code under test reads and writes.
carvex::CallState call;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  carvex::ClearTransContext(call.context);
  // The context as raw bytes: fixed fields without their NUL, lengths out
  // of range, industry areas of any card type.
  std::string context = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, sizeof call.context));
  std::memcpy(&call.context, context.data(), context.size());
  std::string name = in.ConsumeRandomLengthString(sizeof call.config.MCHT_NAME - 1);
  std::memset(call.config.MCHT_NAME, 0, sizeof call.config.MCHT_NAME);
  std::memcpy(call.config.MCHT_NAME, name.data(), name.size());
  std::string line = in.ConsumeRemainingBytesAsString();

  // A guard byte after the line buffer catches writes past it.
  char out[carvex::kSlipLineMax + 2];
  std::memset(out, 0x5A, sizeof out);
  int r = carvex::ExpandSlipLine(call.context, call.config, line.c_str(), out);
  if (out[carvex::kSlipLineMax + 1] != 0x5A) std::abort();
  if (std::memchr(out, '\0', carvex::kSlipLineMax + 1) == nullptr) std::abort();
  if (r != 0 && r != -1 && r != -5) std::abort();
  if (r != 0 && out[0] != '\0') std::abort();
  // Text without any "%" comes out unchanged (up to the cut).
  if (line.find('%') == std::string::npos) {
    const std::string text = line.c_str();
    if (r != 0 || std::string(out) != text.substr(0, common::GbkPrefixLength(text, carvex::kSlipLineMax))) std::abort();
  }
  return 0;
}
