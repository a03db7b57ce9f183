/*
 * Path joining and splitting shared by both platforms, using the platform's separator.
 */
#include "platform/files.h"

namespace platform {

namespace {
bool IsSeparator(char c) { return c == '/' || (PathSeparator() == '\\' && c == '\\'); }
}  // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !IsSeparator(out.back())) out.push_back(PathSeparator());
  out.append(name);
  return out;
}

std::string DirectoryOf(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    // Cuts at the last separator: "a/b/c.txt" gives "a/b", and "/x" gives "".
    if (IsSeparator(path[i - 1])) return std::string(path.substr(0, i - 1));
  }
  return std::string();
}

}  // namespace platform
