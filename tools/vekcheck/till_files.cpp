/*
 * Reads the till's files whole, in binary, from the current folder, and looks up pos.ini keys in
 * its TERMINF section. PosValue rereads pos.ini on each call, so every lookup sees the file as it
 * is then.
 */
#include "till_files.h"

#include <fstream>
#include <iterator>

#include "common/ini.h"
#include "platform/files.h"

namespace vekcheck {

TillFile ReadTillFile(const std::string& name) {
  TillFile f;
  f.exists = platform::FileExists(name);
  std::ifstream in(name, std::ios::binary);
  // A missing or unopenable file returns with readable false and empty text.
  if (!f.exists || !in) return f;
  std::string text;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    // An oversized file returns before text is moved in, so it reads as existing but unreadable.
    if (text.size() > kMaxConfigBytes) return f;
  }
  f.readable = true;
  f.text = std::move(text);
  return f;
}

std::string PosValue(const std::string& key) {
  std::string value;
  if (common::CfgFind(ReadTillFile("pos.ini").text, "TERMINF", key, &value) != common::kCfgOk) return "";
  return value;
}

}  // namespace vekcheck
