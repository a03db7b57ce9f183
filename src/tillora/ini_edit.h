// What the program needs of INI files beyond reading one key: the section
// names in file order, the key names of a section, deleting a key, and
// writing a key that may be missing. Lines are trimmed; comments begin
// with ';' or '#'; a section header is a line "[name]".
#ifndef VEK_TILLORA_INI_EDIT_H_
#define VEK_TILLORA_INI_EDIT_H_

#include <string>
#include <string_view>
#include <vector>

namespace tillora {

std::vector<std::string> IniSections(std::string_view content);
std::vector<std::string> IniSectionKeys(std::string_view content, std::string_view section);

// Value of `key` in `section` of a file, trimmed; `fallback` when missing.
std::string ReadIniString(const std::string& path, const char* section, const char* key, const char* fallback);
// The same on a file's bytes.
std::string IniString(std::string_view content, const char* section, const char* key, const char* fallback);

// Sets `key` in `section`: the key line is replaced, or added as the
// section's last line, or the section is added at the end (a missing file
// is created). The file is replaced in one step. False when it cannot be,
// when a file that is there cannot be read whole (nothing is written: its
// other keys would be lost), and for a value holding CR, LF or NUL
// (common::IsCfgValueWritable), which is never written.
bool WriteIniString(const std::string& path, std::string_view section, std::string_view key, std::string_view value);

// Removes `key` from `section` (nothing to do when absent or when there is
// no file). False when a file that is there cannot be read whole or
// rewritten.
bool DeleteIniKey(const std::string& path, std::string_view section, std::string_view key);

}  // namespace tillora

#endif  // VEK_TILLORA_INI_EDIT_H_
