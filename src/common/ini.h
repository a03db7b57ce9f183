// INI-style configuration files: read one key of one section, rewrite one
// key in place. Every call reads the file afresh.
//
// Lines are read in pieces of at most 255 characters (a longer line is seen
// as several lines) and trimmed before any test. Comment lines begin with
// ';' or '#'. A section header equals "[name]" exactly; a key line begins
// with "key=" and its value is the rest of the trimmed line. A section ends
// at the next line that begins with '[' and ends with ']'.
#ifndef VEK_COMMON_INI_H_
#define VEK_COMMON_INI_H_

#include <cstddef>
#include <string>
#include <span>
#include <string_view>

namespace common {

// A value read is at most this long; callers' buffers hold one more byte.
inline constexpr size_t kCfgValueMax = 253;
// Text that may follow the point where a key is inserted.
inline constexpr size_t kCfgInsertTailMax = 8191;

// Whether a trimmed line is a comment: it begins with ';' or '#'.
inline bool IsCommentLine(std::string_view line) { return !line.empty() && (line[0] == ';' || line[0] == '#'); }

// Whether `value` may be written as a value: a CR, LF or NUL in it would
// end the key's line early and put the rest into the file as lines of their
// own (a section header, another key).
bool IsCfgValueWritable(std::string_view value);

// Results shared by the calls below.
enum CfgResult { kCfgOk = 0, kCfgNoFile = -1, kCfgNoSection = -2, kCfgNoKey = -3 };

// Looks `key` up in `section` of a file's bytes. 0 with *value set, -2 no
// such section, -3 no such key in it.
int CfgFind(std::string_view content, std::string_view section, std::string_view key, std::string* value);

// CfgFind for several keys of one section in a single pass: values[i] and
// found[i] for keys[i], as CfgFind would give them (the first key line in
// the first such section). Keys are distinct and hold no '='.
void CfgFindKeys(std::string_view content, std::string_view section, std::span<const char* const> keys,
                 std::string* values, bool* found);

// The bytes of a file after `key` in `section` is set to `value`:
//  - a key line with room keeps its place: "key=value" padded with spaces to
//    the old line's length, so the file keeps its size;
//  - a longer key line is rewritten and the rest of the file moves;
//  - a key missing from a section that another section follows is inserted
//    as the section's last line, directly before the next header, when at
//    most 8191 bytes follow it;
//  - a key missing from the last section is added at the end of the file;
//  - a value that is not writable (IsCfgValueWritable) is refused (-3).
// Line ends follow the file: an existing line keeps its own, a new one
// takes the file's first (CR LF when the file has none).
// Returns 0 with *out set, -2 or -3 (then *out is untouched).
int CfgUpdate(std::string_view content, std::string_view section, std::string_view key, std::string_view value,
              std::string* out);

// The file calls. `value` of HLP_GetCfgItem holds at least 254 bytes.
// HLP_GetCfgItem: 0 found, -1 file cannot be read, -2 no section, -3 no key.
// HLP_SetCfgItem: 0 written, -1 file cannot be opened for reading and
// updating, -2 no section, -3 not written (also a value holding CR or LF,
// which is logged at ERROR). The file is replaced in one step (a new file
// renamed over it): whatever fails, it stays whole.
int HLP_GetCfgItem(const char* file, const char* section, const char* key, char* value);
int HLP_SetCfgItem(const char* file, const char* section, const char* key, const char* value);

// A configuration file read once for a call that reads several keys of it:
// every Get gives (and logs) what HLP_GetCfgItem would give for the file as
// it was read. Files too big to hold are read key by key instead.
class CfgSnapshot {
 public:
  explicit CfgSnapshot(const char* file);
  int Get(const char* section, const char* key, char* value) const;

 private:
  std::string file_;
  bool held_ = false;  // content_ holds the whole file
  std::string content_;
};

// Removes leading spaces and trailing spaces, CR and LF, in place.
void HLP_TrimLine(char* text);

// `text` followed by spaces to exactly `width` characters (cut when
// longer). The result lives in one buffer, overwritten by the next call.
const char* HLP_PadSpaces(const char* text, int width);

}  // namespace common

#endif  // VEK_COMMON_INI_H_
