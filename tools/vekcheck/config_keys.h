// The configuration keys the kit reads, as data: one table for every file.
#ifndef VEK_TOOLS_VEKCHECK_CONFIG_KEYS_H_
#define VEK_TOOLS_VEKCHECK_CONFIG_KEYS_H_

#include <span>
#include <string>
#include <string_view>

namespace vekcheck {

// The form a value must have.
enum class Form {
  kAny,       // anything, even empty
  kText,      // not empty
  kInt,       // decimal number in [min, max]
  kDigits,    // exactly `min` digits
  kHex,       // exactly `min` hexadecimal digits
  kPackType,  // one or two decimal digits
  kDate,      // YYYYMMDD, or A0A0A0A0 (not yet)
  kPath,      // a file name or path
  kHost,      // dotted IPv4 address or host name
  kPool,      // spare pool: ADDRESS:PORT|ADDRESS:PORT...
};

// What a missing key means.
enum class Need {
  kRequired,  // the kit stops: FAIL
  kDefault,   // the kit takes the default: OK, named in the summary
  kWanted,    // the kit goes on, but something the till relies on is lost: WARN
};

struct KeyRule {
  const char* file;
  const char* section;  // "CONF*": comm.ini's section of the application type
  const char* key;
  Form form;
  Need need;
  const char* fallback;  // the default when the key is missing ("" none)
  long min;
  long max;
  const char* hint;  // what the value means, for the advice
};

// Every key of every file the kit reads, in the order of the files.
std::span<const KeyRule> KeyTable();

// The configuration files, in the order they are checked.
std::span<const char* const> ConfigFiles();

// Whether `value` has the form of `rule`; "" when it has, else why not.
std::string FormProblem(const KeyRule& rule, std::string_view value);

// Levenshtein distance of two keys, ignoring letter case.
int KeyDistance(std::string_view a, std::string_view b);

// The byte PACK_TYPE stands for ("21" is 0x21, "4" is 4); 1 when empty.
int PackTypeByte(std::string_view value);

}  // namespace vekcheck

#endif  // VEK_TOOLS_VEKCHECK_CONFIG_KEYS_H_
