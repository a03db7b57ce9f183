// The engine's log lines as the carvex unit tests compare them.
#ifndef VEK_TESTS_CARVEX_ENGINE_LOG_H_
#define VEK_TESTS_CARVEX_ENGINE_LOG_H_

#include <string>
#include <vector>

#include "testutil.h"

namespace carvextest {

// "LEVEL|text" of every line of the engine's log in the current folder,
// without time stamp and source location.
inline std::vector<std::string> LogTexts() {
  std::vector<std::string> out;
  std::string log = testutil::ReadFile("vekrdx.log");
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    pos = end + 1;
    size_t tag = line.find("|cvex|");
    if (tag == std::string::npos) continue;
    std::string level = line.substr(0, 6);
    level.erase(0, level.find_first_not_of(' '));
    out.push_back(level + "|" + line.substr(tag + 6));
  }
  return out;
}

}  // namespace carvextest

#endif  // VEK_TESTS_CARVEX_ENGINE_LOG_H_
