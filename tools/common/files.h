// Files the simulators leave for others: written or linked in one rename,
// so that a reader sees the old or the new one, never half of one.
#ifndef VEK_TOOLS_COMMON_FILES_H_
#define VEK_TOOLS_COMMON_FILES_H_

#include <string>

namespace simcommon {

// Replaces `path` with `text` in one rename.
bool WriteAtomically(const std::string& path, const std::string& text);

// A file of one line (a port, a count): `text` and a newline in `file`,
// written in one rename; nothing when `file` is empty. On failure false
// with a reason.
bool WriteLineFile(const std::string& file, const std::string& text, std::string* error);

// Points the symbolic link `link` at `target`, replacing an earlier link in
// one rename; refuses to replace anything that is not a link.
bool LinkAtomically(const std::string& target, const std::string& link, std::string* error);

// Removes the symbolic link `link` when it still points at `target`.
void RemoveLinkTo(const std::string& link, const std::string& target);

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_FILES_H_
