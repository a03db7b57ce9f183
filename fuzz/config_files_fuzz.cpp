// The configuration files beside the kit may hold any bytes. Reading
// pos.ini into the terminal configuration, the print tool's reading of the
// same file, and the look-ups in transtype.ini, rsp.ini and cardbank.ini
// stay inside their fields, end every text, and agree with what the bytes
// say.
//
// Input: a selector byte (bits 0-1: 0 pos.ini, 1 transtype.ini, 2
// rsp.ini, 3 cardbank.ini; for pos.ini bit 2 chooses the print tool's
// reading, the bits above it the key it looks up), for the look-ups a
// code of four bytes, then the file's
// bytes. The file is written once per run, in the current folder, where
// the readers open it by its bare name (memory_files.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "common/ini.h"
#include "common/log.h"
#include "memory_files.h"
#include "print/print_tool.h"
#include "records/trans_record.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// The file of that bare name gets `content` (kept in memory).
void Write(const char* name, const std::string& content) {
  static std::string paths[4];
  static const char* const names[4] = {carvex::kPosIni, "transtype.ini", "rsp.ini", carvex::kCardBankIni};
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(name, names[i]) != 0) continue;
    if (paths[i].empty()) paths[i] = fuzzfiles::InMemory(name);
    fuzzfiles::Put(paths[i], content);
    return;
  }
  std::abort();
}

bool Found(const std::string& content, const char* key) {
  std::string value;
  return common::CfgFind(content, "TERMINF", key, &value) == common::kCfgOk;
}

void EnginePosIni(const std::string& content) {
  Write(carvex::kPosIni, content);
  static carvex::TerminalConfig config;
  static carvex::SlipPath slip;
  const int r = carvex::InitCfg(config, slip);
  // The first required key missing decides the result.
  int expected = 0;
  const char* const keys[] = {"PrintReportType", "PIN_COM", "PIN_BAND", "PIN_XOR", "TERM_ID", "MCHT_ID"};
  const int results[] = {-1, -2, -3, -4, -4, -5};
  for (int i = 0; i < 6 && expected == 0; ++i) {
    if (!Found(content, keys[i])) expected = results[i];
  }
  Check(r == expected);
  Check(Terminated(config.MCHT_NAME) && Terminated(config.MCHT_E_NAME) && Terminated(config.smchtid) &&
        Terminated(config.stermid) && Terminated(config.TPDU) && Terminated(slip));
  if (r == 0) Check(config.COMM_TIMEOUT_FIRST >= 60 && config.COMM_TIMEOUT_OTHER >= 15);
  carvex::ReadLogLevels();
}

// The print tool's own reader: a value found is the rest of a key line.
void ToolPosIni(int n, const std::string& content) {
  Write(carvex::kPosIni, content);
  const char* const keys[] = {"giPrintMode", "giPrintPort", "giPauseTime", "giCARDPRT", "PAPER"};
  const char* key = keys[n % 5];
  std::string value;
  const int p = print::ReadIni(print::kPosIni, print::kSection, key, &value);
  Check(p >= -3 && p <= 0 && p != -1);
  if (p == 0) Check(value.size() <= 255 && content.find(std::string(key) + "=" + value) != std::string::npos);
  if (p != -2) Check(content.find("[TERMINF]") != std::string::npos);
  print::Config tool;
  const int t = print::ReadConfig(&tool);
  Check(t >= -4 && t <= 0);
}

void Lookups(int which, const std::string& code, const std::string& content) {
  static const char* const files[] = {"transtype.ini", "rsp.ini", carvex::kCardBankIni};
  Write(files[which - 1], content);
  if (which == 1) {
    records::TransRecord record = {};
    std::memcpy(record.tratype, code.data(), 3);
    std::memset(record.trans_name, 'x', sizeof record.trans_name);
    const int r = carvex::GetTransName(&record);
    Check(r == 0 || r == -1);
    if (r == 0) Check(Terminated(record.trans_name));
  } else if (which == 2) {
    char text[40 + 1];
    std::memset(text, 'x', sizeof text);
    carvex::GetRspText(std::string_view(code.data(), 2), text);
    Check(Terminated(text));
    // A code without an entry has the fixed text; an entry's text is its
    // value up to a NUL, cut to the field at most one byte early (a GBK
    // character is never split).
    std::string value;
    const std::string key = code.substr(0, 2).c_str();
    if (common::CfgFind(content, "RETCODE", key, &value) != common::kCfgOk) {
      Check(std::strcmp(text, "其它错误") == 0);
    } else {
      const size_t want = std::min(std::strlen(value.c_str()), sizeof text - 1);
      const size_t got = std::strlen(text);
      Check(value.compare(0, got, text) == 0 && got <= want && got + 1 >= want);
    }
  } else {
    char name[8 + 1];
    std::memset(name, 'x', sizeof name);
    carvex::GetBankName(std::string_view(code.data(), 4), std::string_view(code.data(), 4), name);
    Check(name[8] == '\0' && std::strlen(name) == 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_sink([](const std::string&) {});
    return true;
  }();
  (void)init;
  if (size < 1) return 0;
  // Lines of every level and dumps are formatted (to exercise them on what
  // the input holds) and dropped in one run of eight, the others format
  // only the lines that are always written. The first run always formats
  // them all, so that running a saved input alone does.
  static unsigned runs = 0;
  const int level = runs++ % 8 == 0 ? 6 : -1;
  common::LibraryLog().set_levels(level, level);
  const int which = data[0] & 3;
  if (which == 0) {
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 4) {
      ToolPosIni(data[0] >> 3, content);
    } else {
      EnginePosIni(content);
    }
  } else if (size >= 5) {
    Lookups(which, std::string(reinterpret_cast<const char*>(data + 1), 4),
            std::string(reinterpret_cast<const char*>(data + 5), size - 5));
  }
  return 0;
}
