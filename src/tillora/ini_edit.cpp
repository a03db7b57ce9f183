/*
 * Splits INI text into lines held as raw and trimmed views into the content, then finds headers
 * and keys. The readers walk the lines without storing them. The writers build a vector of Line,
 * which points into `content`, so that string must outlive the vector. Find gives the key's line
 * and the end of its section. Rewrite then rebuilds the whole text with one line replaced, dropped
 * or inserted, and replaces the file in one step.
 */
#include "tillora/ini_edit.h"

#include "common/ini.h"
#include "common/text.h"
#include "platform/files.h"
#include "tillora/file_bytes.h"

namespace tillora {

namespace {

struct Line {
  std::string_view raw;   // without its line end
  std::string_view text;  // trimmed
};

// Blanks around a line, a key or a value.
constexpr std::string_view kBlanks = " \t\r\n";

// Calls `fn` with each line in turn; a reader that only walks the lines
// needs no list of them.
template <typename Fn>
void ForEachLine(std::string_view content, Fn&& fn) {
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    // A last line without '\n' still counts, and a final '\n' adds no empty line after it.
    size_t next = end == std::string_view::npos ? content.size() : end + 1;
    std::string_view raw = content.substr(pos, (end == std::string_view::npos ? content.size() : end) - pos);
    // Dropping the '\r' of a CRLF end keeps `raw` free of line ends; Rewrite adds its own.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    fn(Line{raw, common::TrimView(raw, kBlanks)});
    pos = next;
  }
}

std::vector<Line> Lines(std::string_view content) {
  std::vector<Line> lines;
  ForEachLine(content, [&](const Line& l) { lines.push_back(l); });
  return lines;
}

// "[]" also counts as a header, with an empty name.
bool IsHeader(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

std::string_view KeyOf(std::string_view t) {
  size_t eq = t.find('=');
  // Comments and headers give no key even when they hold '='. An empty view means no key, as does
  // a line like "=x".
  if (eq == std::string_view::npos || common::IsCommentLine(t) || IsHeader(t)) return {};
  return common::TrimView(t.substr(0, eq), kBlanks);
}

}  // namespace

std::vector<std::string> IniSections(std::string_view content) {
  std::vector<std::string> out;
  ForEachLine(content, [&](const Line& l) {
    if (IsHeader(l.text)) out.emplace_back(l.text.substr(1, l.text.size() - 2));
  });
  return out;
}

std::vector<std::string> IniSectionKeys(std::string_view content, std::string_view section) {
  std::vector<std::string> out;
  bool inside = false;
  ForEachLine(content, [&](const Line& l) {
    if (IsHeader(l.text)) {
      // Every header resets `inside`, so a section that appears more than once contributes the
      // keys of each copy.
      inside = l.text.substr(1, l.text.size() - 2) == section;
    } else if (inside) {
      std::string_view k = KeyOf(l.text);
      if (!k.empty()) out.emplace_back(k);
    }
  });
  return out;
}

std::string ReadIniString(const std::string& path, const char* section, const char* key, const char* fallback) {
  char value[common::kCfgValueMax + 1] = {};
  if (common::HLP_GetCfgItem(path.c_str(), section, key, value) != common::kCfgOk) return fallback;
  return std::string(common::TrimView(value, kBlanks));
}

std::string IniString(std::string_view content, const char* section, const char* key, const char* fallback) {
  std::string value;
  if (common::CfgFind(content, section, key, &value) != common::kCfgOk) return fallback;
  return std::string(common::TrimView(value, kBlanks));
}

namespace {

// Rewrites the file with the line at `index` replaced (erase), or a line
// inserted before `index`.
bool Rewrite(const std::string& path, std::string_view content, const std::vector<Line>& lines, size_t index,
             bool replace, const std::string& new_line) {
  // Every line is written back with one line end: CRLF when the content holds any CRLF or is
  // empty, else LF. Mixed ends become one kind, and a last line without an end gains one.
  std::string eol = content.find("\r\n") != std::string_view::npos || content.empty() ? "\r\n" : "\n";
  std::string out;
  // The loop runs to lines.size() inclusive so that an insert at the end (index == size) still
  // happens.
  for (size_t i = 0; i <= lines.size(); ++i) {
    // With `replace` set and an empty new_line, the line at `index` is only dropped; DeleteIniKey
    // relies on this.
    if (i == index && !new_line.empty()) out += new_line + eol;
    if (i == lines.size()) break;
    if (i == index && replace) continue;
    out.append(lines[i].raw);
    out += eol;
  }
  return platform::ReplaceFileContents(path, out);
}

// Index of the key's line in the section, the index after the section's
// last line, and whether the section was found.
struct Place {
  bool section = false;
  // SIZE_MAX means the key was not found.
  size_t key = SIZE_MAX;
  size_t end = 0;
};

Place Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place p;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (IsHeader(l.text)) {
      inside = l.text.substr(1, l.text.size() - 2) == section;
      if (inside && !p.section) {
        p.section = true;
        p.end = i + 1;
      }
      continue;
    }
    if (!inside) continue;
    // `end` follows the last non-blank line of the section's last copy, so blank lines stay after
    // an added key. Example: for "[A]", "x=1", "", "[B]" and key y, end is 2, and y=… goes before
    // the blank line.
    if (!l.text.empty()) p.end = i + 1;
    // Only the first match is kept, so with duplicate keys the first one is replaced or deleted.
    if (p.key == SIZE_MAX && KeyOf(l.text) == key) p.key = i;
  }
  return p;
}

}  // namespace

bool WriteIniString(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
  if (!common::IsCfgValueWritable(value)) return false;
  std::string content;
  // A missing file leaves `content` empty: no lines, no section, and the section is appended
  // below.
  if (platform::FileExists(path) && !ReadWholeFile(path, &content)) return false;
  std::vector<Line> lines = Lines(content);
  std::string line = std::string(key) + "=" + std::string(value);
  Place p = Find(lines, section, key);
  if (p.key != SIZE_MAX) return Rewrite(path, content, lines, p.key, true, line);
  if (p.section) return Rewrite(path, content, lines, p.end, false, line);
  std::string eol = content.find("\r\n") != std::string::npos || content.empty() ? "\r\n" : "\n";
  // A last line without a line end gets one, so the new header starts on its own line.
  if (!content.empty() && content.back() != '\n') content += eol;
  content += "[" + std::string(section) + "]" + eol + line + eol;
  return platform::ReplaceFileContents(path, content);
}

bool DeleteIniKey(const std::string& path, std::string_view section, std::string_view key) {
  std::string content;
  // With no file there is nothing to delete, which counts as success; a read failure does not.
  if (!platform::FileExists(path)) return true;
  if (!ReadWholeFile(path, &content)) return false;
  std::vector<Line> lines = Lines(content);
  Place p = Find(lines, section, key);
  if (p.key == SIZE_MAX) return true;
  return Rewrite(path, content, lines, p.key, true, "");
}

}  // namespace tillora
