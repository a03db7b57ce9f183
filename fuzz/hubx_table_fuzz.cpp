// hubx.ini is a file an installer or anyone with the folder may change:
// reading its tag table from the file gives what its bytes say (the first
// missing key, every tag ended and at most 127 bytes, the key's value cut
// there), and the walks that read the file first end with one of their
// results whatever the table holds.
//
// Input: a byte whose bit 0 chooses the walk (0 reply, 1 request), two
// length bytes (high first) of hubx.ini, its bytes, then the message from
// its first length byte. The file is written once per run, in the current
// folder, where the walks read it
// (memory_files.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/hubx_walk.h"
#include "carvex/print_data.h"
#include "common/ini.h"
#include "common/log.h"
#include "memory_files.h"

namespace {

carvex::CallState* TheCall() {
  static carvex::CallState* call = new carvex::CallState;
  return call;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(common::kAlways, -1);
    common::LibraryLog().set_sink([](const std::string&) {});
    return true;
  }();
  (void)init;
  if (size < 3) return 0;
  size_t n = static_cast<size_t>(data[1]) << 8 | data[2];
  if (n > size - 3) n = size - 3;
  const std::string hubx(reinterpret_cast<const char*>(data + 3), n);
  const std::vector<uint8_t> message(data + 3 + n, data + size);

  static const std::string file = fuzzfiles::InMemory(carvex::kHubxIni);
  fuzzfiles::Put(file, hubx);

  carvex::CallState& call = *TheCall();
  carvex::ClearTransContext(call.context);
  std::memset(&call.config, 0, sizeof call.config);
  std::strcpy(call.config.MCHT_NAME, "M");
  std::memset(&call.erp_tags, 0x5A, sizeof call.erp_tags);
  const int r =
      (data[0] & 1)
          ? carvex::T_UnpackNacMessageSEND(call.context, call.config, call.erp_tags, message.data(), message.size())
          : carvex::T_UnpackNacMessageREV(call.context, call.config, call.erp_tags, message.data(), message.size());
  Check(r == 0 || r == -1 || r == -2 || r == -3);
  Check(std::memchr(call.config.MCHT_NAME, '\0', sizeof call.config.MCHT_NAME) != nullptr);

  // The table read from the file is the bytes' table.
  bool missing = false;
  for (int k = 0; k < carvex::kErpTagCount; ++k) {
    const char* tag = call.erp_tags.tags[k];
    Check(std::memchr(tag, '\0', carvex::kErpTagMax + 1) != nullptr);
    std::string value;
    missing = missing || common::CfgFind(hubx, "ERPDATA", carvex::kErpTagKeys[k], &value) != common::kCfgOk;
    if (missing) {
      Check(tag[0] == '\0');
    } else {
      const size_t len = std::strlen(tag);
      Check(len <= carvex::kErpTagMax && value.compare(0, len, tag) == 0);
      Check(len == value.size() || len + 1 >= carvex::kErpTagMax || value[len] == '\0');
    }
  }
  return 0;
}
