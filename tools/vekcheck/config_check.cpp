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

std::string SectionOf(const KeyRule& rule, int pack_type) {
  if (std::string_view(rule.section) != "CONF*") return rule.section;
  char name[16];
  std::snprintf(name, sizeof name, "CONF%x", pack_type);
  return name;
}

// A key line that the kit does not read but that looks like `rule`'s key:
// the key written with a blank before '=', misspelled, or in another
// section. Empty when there is none.
struct LookAlike {
  std::string found;
  std::string todo;
};

LookAlike FindLookAlike(const KeyRule& rule, const std::string& section, const std::vector<KeyLine>& lines) {
  const std::string key = rule.key;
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
                 const std::vector<KeyLine>& lines, const std::vector<const KeyRule*>& rules, Findings& out) {
  for (const KeyLine& l : lines) {
    if (l.section != section) continue;
    const KeyRule* best = nullptr;
    int best_d = 3;
    for (const KeyRule* s : rules) {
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
void CheckKey(const std::string& file, const std::string& text, const std::string& section, const KeyRule& rule,
              const std::vector<KeyLine>& lines, Findings& out, std::string* defaults) {
  std::string value;
  if (common::CfgFind(text, section, rule.key, &value) == common::kCfgOk) {
    std::string problem = FormProblem(rule, value);
    if (problem.empty()) return;
    Status st = rule.need == Need::kRequired ? Status::kFail : Status::kWarn;
    out.Add(st, file, "[" + section + "] " + rule.key + " " + problem,
            std::string("set ") + rule.key + " to " + rule.hint);
    return;
  }
  LookAlike alike = FindLookAlike(rule, section, lines);
  std::string found = "[" + section + "] " + rule.key + " missing";
  std::string todo = std::string("add ") + rule.key + "= (" + rule.hint + ")";
  if (!alike.found.empty()) found += ": " + alike.found, todo = alike.todo;
  if (rule.need == Need::kRequired) {
    out.Add(Status::kFail, file, found, todo);
  } else if (rule.need == Need::kWanted || !alike.found.empty()) {
    if (*rule.fallback) todo += "; until then the kit takes " + std::string(rule.fallback);
    out.Add(Status::kWarn, file, found, todo);
  } else {
    *defaults += std::string(defaults->empty() ? "" : ", ") + rule.key + "=" + rule.fallback;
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
  std::vector<const KeyRule*> rules;
  for (const KeyRule& s : KeyTable())
    if (file == s.file) rules.push_back(&s);
  size_t before = out.list().size();
  std::string defaults;
  std::string section = SectionOf(*rules.front(), pack_type);
  // A key no file holds tells a missing section from a present one.
  std::string ignored;
  if (common::CfgFind(f.text, section, "\x01", &ignored) == common::kCfgNoSection) {
    Status st = file == "comm.ini" ? Status::kWarn : optional_file ? Status::kWarn : Status::kFail;
    out.Add(st, file, "no section [" + section + "]", "add the section [" + section + "] with its keys");
    return;
  }
  for (const KeyRule* s : rules)
    if (*s->key) CheckKey(file, f.text, section, *s, lines, out, &defaults);
  if (rules.size() > 2) UnknownKeys(file, f.text, section, lines, rules, out);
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
