// A simulator's script: lines from --script files and --do options, in the
// order given, each parsed by the simulator's own line parser.
#ifndef VEK_TOOLS_COMMON_SCRIPT_LINES_H_
#define VEK_TOOLS_COMMON_SCRIPT_LINES_H_

#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

namespace simcommon {

// Appends the lines of a script file, less blank ones and those starting
// with '#'. False when the file cannot be read.
bool ReadScriptFile(const std::string& path, std::vector<std::string>* lines);

class ScriptLines {
 public:
  // Adds --script F and --do LINE to `options`; they add to this.
  void AddOptions(std::vector<Option>* options);

  // Parses the lines (just `fallback` when there are none) into `lines`:
  // "" when all are good, else the complaint that names the bad line.
  template <class Line>
  std::string Parse(const char* fallback, bool (*parse)(const std::string&, Line*, std::string*),
                    std::vector<Line>* lines) const {
    std::vector<std::string> texts = texts_;
    if (texts.empty()) texts.push_back(fallback);
    for (size_t i = 0; i < texts.size(); ++i) {
      Line line;
      std::string error;
      if (!parse(texts[i], &line, &error))
        return "script line " + std::to_string(i + 1) + " \"" + texts[i] + "\": " + error;
      lines->push_back(std::move(line));
    }
    return std::string();
  }

 private:
  std::vector<std::string> texts_;
};

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_SCRIPT_LINES_H_
