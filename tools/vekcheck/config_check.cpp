// The configuration files: each there and readable, the keys the kit reads
// present and of the right form, misspelled or misplaced keys named.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "check.h"
#include "common/ini.h"
#include "config_keys.h"
#include "till_files.h"

namespace vekcheck {
namespace {

// A key line of a file as written: its section and the text before '='.
struct KeyLine {
  std::string section;
  std::string key;
};

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(" \r\n");
  return b == std::string_view::npos || e < b ? std::string() : std::string(s.substr(b, e - b + 1));
}

std::vector<KeyLine> KeyLines(const std::string& content) {
  std::vector<KeyLine> out;
  std::string section;
  std::istringstream in(content);
  for (std::string raw; std::getline(in, raw);) {
    std::string line = Trim(raw);
    if (line.empty() || common::IsCommentLine(line)) continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) out.push_back({section, line.substr(0, eq)});
  }
  return out;
}

std::string SectionOf(const KeySpec& spec, int pack_type) {
  if (std::string_view(spec.section) != "CONF*") return spec.section;
  char name[16];
  std::snprintf(name, sizeof name, "CONF%x", pack_type);
  return name;
}

// A key line that the kit does not read but that looks like `spec`'s key:
// the key written with a blank before '=', misspelled, or in another
// section. Empty when there is none.
struct LookAlike {
  std::string found;
  std::string todo;
};

LookAlike FindLookAlike(const KeySpec& spec, const std::string& section, const std::vector<KeyLine>& lines) {
  const std::string key = spec.key;
  for (const KeyLine& l : lines) {
    if (l.key == key && l.section != section)
      return {"it is under [" + l.section + "], the kit reads it from [" + section + "]",
              "move " + key + "= into [" + section + "]"};
  }
  for (const KeyLine& l : lines) {
    if (l.section != section || l.key == key) continue;
    if (Trim(l.key) == key)
      return {"its line has a blank before '=', which the kit does not read", "write it as " + key + "=VALUE"};
    if (KeyDistance(l.key, key) <= 2)
      return {"the line " + l.key + "= looks like it (misspelled?)", "rename " + l.key + " to " + key};
  }
  return {};
}

// A key line of a checked section that is no key the kit reads but close
// to one that is set as well (a close key that is missing is named by
// CheckKey instead).
void UnknownKeys(const std::string& file, const std::string& text, const std::string& section,
                 const std::vector<KeyLine>& lines, const std::vector<const KeySpec*>& specs, Findings& out) {
  for (const KeyLine& l : lines) {
    if (l.section != section) continue;
    const KeySpec* best = nullptr;
    int best_d = 3;
    for (const KeySpec* s : specs) {
      if (l.key == s->key) {
        best = nullptr;
        break;
      }
      int d = KeyDistance(l.key, s->key);
      if (d < best_d) best = s, best_d = d;
    }
    std::string present;
    if (best == nullptr || common::CfgFind(text, section, best->key, &present) != common::kCfgOk) continue;
    out.Add(Status::kWarn, file,
            "[" + section + "] " + l.key + "= is no key the kit reads; the closest is " + best->key + " (set too)",
            "remove or correct the line " + l.key + "=");
  }
}

// One key of the table in the file's text.
void CheckKey(const std::string& file, const std::string& text, const std::string& section, const KeySpec& spec,
              const std::vector<KeyLine>& lines, Findings& out, std::string* defaults) {
  std::string value;
  if (common::CfgFind(text, section, spec.key, &value) == common::kCfgOk) {
    std::string problem = FormProblem(spec, value);
    if (problem.empty()) return;
    Status st = spec.need == Need::kRequired ? Status::kFail : Status::kWarn;
    out.Add(st, file, "[" + section + "] " + spec.key + " " + problem,
            std::string("set ") + spec.key + " to " + spec.hint);
    return;
  }
  LookAlike alike = FindLookAlike(spec, section, lines);
  std::string found = "[" + section + "] " + spec.key + " missing";
  std::string todo = std::string("add ") + spec.key + "= (" + spec.hint + ")";
  if (!alike.found.empty()) found += ": " + alike.found, todo = alike.todo;
  if (spec.need == Need::kRequired) {
    out.Add(Status::kFail, file, found, todo);
  } else if (spec.need == Need::kWanted || !alike.found.empty()) {
    if (*spec.fallback) todo += "; until then the kit takes " + std::string(spec.fallback);
    out.Add(Status::kWarn, file, found, todo);
  } else {
    *defaults += std::string(defaults->empty() ? "" : ", ") + spec.key + "=" + spec.fallback;
  }
}

void CheckFile(const std::string& file, int pack_type, Findings& out) {
  TillFile f = ReadTillFile(file);
  bool optional_file = file == "hubx.ini" && PosValue("PrintReportType") != "3";
  if (!f.readable) {
    Status st = optional_file ? Status::kWarn : Status::kFail;
    out.Add(st, file, f.exists ? "cannot be read" : "missing",
            f.exists ? "give the till's user read access to it" : "copy " + file + " from the kit's package");
    return;
  }
  std::vector<KeyLine> lines = KeyLines(f.text);
  std::vector<const KeySpec*> specs;
  for (const KeySpec& s : KeyTable())
    if (file == s.file) specs.push_back(&s);
  size_t before = out.list().size();
  std::string defaults;
  std::string section = SectionOf(*specs.front(), pack_type);
  // A key no file holds tells a missing section from a present one.
  std::string ignored;
  if (common::CfgFind(f.text, section, "\x01", &ignored) == common::kCfgNoSection) {
    Status st = file == "comm.ini" ? Status::kWarn : optional_file ? Status::kWarn : Status::kFail;
    out.Add(st, file, "no section [" + section + "]", "add the section [" + section + "] with its keys");
    return;
  }
  for (const KeySpec* s : specs)
    if (*s->key) CheckKey(file, f.text, section, *s, lines, out, &defaults);
  if (specs.size() > 2) UnknownKeys(file, f.text, section, lines, specs, out);
  if (out.list().size() == before)
    out.Add(Status::kOk, file,
            "[" + section + "] as the kit needs it" + (defaults.empty() ? "" : "; defaults: " + defaults));
}

}  // namespace

void CheckConfig(Findings& out) {
  int pack_type = PackTypeByte(PosValue("PACK_TYPE"));
  for (const char* file : ConfigFiles()) CheckFile(file, pack_type, out);
}

}  // namespace vekcheck
