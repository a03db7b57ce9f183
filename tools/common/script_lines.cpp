/*
 * Collects script lines in command-line order. --script appends a file's filtered lines and --do
 * appends its value unchanged, both into one list.
 */
#include "script_lines.h"

#include <fstream>

namespace simcommon {

bool ReadScriptFile(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string text;
  while (std::getline(in, text)) {
    // Drops a trailing CR so that files with CRLF line ends read the same.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t first = text.find_first_not_of(" \t");
    // Skips lines of only spaces and tabs, and lines whose first other character is '#'. Kept
    // lines keep their leading blanks.
    if (first == std::string::npos || text[first] == '#') continue;
    lines->push_back(text);
  }
  return true;
}

void ScriptLines::AddOptions(std::vector<Option>* options) {
  // The closures hold this, so the ScriptLines must outlive the reading of the command line.
  options->push_back({"--script", false, [this](const char* v) {
                        if (!ReadScriptFile(v, &texts_)) return std::string("cannot read script ") + v;
                        return std::string();
                      }});
  options->push_back({"--do", false, [this](const char* v) {
                        texts_.push_back(v);
                        return std::string();
                      }});
}

}  // namespace simcommon
