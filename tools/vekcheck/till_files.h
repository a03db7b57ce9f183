// The till's files as vekcheck reads them: whole, read-only, from the
// current directory.
#ifndef VEK_TOOLS_VEKCHECK_TILL_FILES_H_
#define VEK_TOOLS_VEKCHECK_TILL_FILES_H_

#include <string>

namespace vekcheck {

struct TillFile {
  bool exists = false;
  bool readable = false;
  std::string text;
};

// Files above this size are not configuration files; they count as unreadable.
inline constexpr size_t kMaxConfigBytes = 1 << 20;

TillFile ReadTillFile(const std::string& name);

// The value of `key` in pos.ini section TERMINF, "" when missing.
std::string PosValue(const std::string& key);

}  // namespace vekcheck

#endif  // VEK_TOOLS_VEKCHECK_TILL_FILES_H_
