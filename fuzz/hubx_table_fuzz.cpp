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
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/hubx_walk.h"
#include "carvex/print_data.h"
#include "common/ini.h"
#include "common/log.h"
#include "common/text.h"
#include "memory_files.h"

namespace {

carvex::CallState* TheCall() {
  static carvex::CallState* call = new carvex::CallState;
  return call;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// The table's keys as common::CfgFind reads each of them from the file, in
// one pass over its lines instead of one per key: the value of the key's
// first line in the first [ERPDATA] section, or none.
struct FileTable {
  bool found[carvex::kErpTagCount] = {};
  std::string value[carvex::kErpTagCount];
};

// The keys by length. A line is the line of key K when it begins with
// "K="; no key holds a '=', so K is the text before the line's first '='.
constexpr size_t kKeyLengthMax = 31;
struct KeysByLength {
  std::vector<int> keys[kKeyLengthMax + 1];
};

const KeysByLength& KeyIndex() {
  static const KeysByLength* index = [] {
    auto* by_length = new KeysByLength;
    for (int k = 0; k < carvex::kErpTagCount; ++k) {
      const std::string_view key = carvex::kErpTagKeys[k];
      Check(key.size() <= kKeyLengthMax && key.find('=') == std::string_view::npos);
      by_length->keys[key.size()].push_back(k);
    }
    return by_length;
  }();
  return *index;
}

// The key whose name `name` is, or -1.
int KeyNamed(std::string_view name) {
  if (name.size() > kKeyLengthMax) return -1;
  for (const int k : KeyIndex().keys[name.size()]) {
    if (std::memcmp(name.data(), carvex::kErpTagKeys[k], name.size()) == 0) return k;
  }
  return -1;
}

void ReadTable(std::string_view content, FileTable* table) {
  std::fill(std::begin(table->found), std::end(table->found), false);
  int found = 0;
  bool in_section = false;
  for (size_t pos = 0; pos < content.size() && found < carvex::kErpTagCount;) {
    // The file's lines in pieces of at most 255 bytes, trimmed.
    const size_t limit = std::min<size_t>(content.size() - pos, 255);
    const void* lf = std::memchr(content.data() + pos, '\n', limit);
    const size_t n =
        lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - (content.data() + pos)) + 1 : limit;
    const std::string_view t = common::TrimLine(content.substr(pos, n));
    pos += n;
    if (!in_section) {
      in_section = t == "[ERPDATA]";
      continue;
    }
    if (t.empty() || common::IsCommentLine(t)) continue;
    const size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      const int k = KeyNamed(t.substr(0, eq));
      if (k >= 0 && !table->found[k]) {
        table->found[k] = true;
        table->value[k].assign(t.substr(eq + 1, common::kCfgValueMax));
        ++found;
      }
    }
    // The next header ends the section.
    if (t.front() == '[' && t.back() == ']') break;
  }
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
  static FileTable table;  // kept: its values keep their room between runs
  ReadTable(hubx, &table);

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

  // The table read from the file is the bytes' table. One key per run,
  // chosen by the input, as CfgFind reads it: the pass above reads the file
  // the same way.
  {
    const int k = static_cast<int>(size % carvex::kErpTagCount);
    std::string value;
    const bool found = common::CfgFind(hubx, "ERPDATA", carvex::kErpTagKeys[k], &value) == common::kCfgOk;
    Check(found == table.found[k] && (!found || value == table.value[k]));
  }
  bool missing = false;
  for (int k = 0; k < carvex::kErpTagCount; ++k) {
    const char* tag = call.erp_tags.tags[k];
    Check(std::memchr(tag, '\0', carvex::kErpTagMax + 1) != nullptr);
    missing = missing || !table.found[k];
    const std::string& value = table.value[k];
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
