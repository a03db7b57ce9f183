// A simulator's command line: options as a table, "--name=value" and
// "--name value" alike, --help and -h for the help text, and the usual
// complaints.
#ifndef VEK_TOOLS_COMMON_COMMAND_LINE_H_
#define VEK_TOOLS_COMMON_COMMAND_LINE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console.h"

namespace simcommon {

// One option. A flag takes no value; any other option takes one.
struct Option {
  std::string name;
  bool flag = false;
  // Takes the value (nullptr for a flag): "" when it is good, else the
  // complaint.
  std::function<std::string(const char* value)> take;
};

// The options every simulator has: --port-file, --idle-exit, --quiet.
struct BaseOptions {
  std::string port_file;
  int64_t idle_exit_ms = 0;
  bool quiet = false;
};

// Reads the command line by `options`, then runs `check` over the whole
// (it returns a complaint, or ""). Returns -1 when the program goes on, else
// the status to exit with: 0 after writing `help` to standard output, 2
// after a complaint on standard error.
int ReadCommandLine(int argc, char** argv, const std::vector<Option>& options, const char* help, const Console& console,
                    const std::function<std::string()>& check);

// A whole decimal number within [lo, hi].
bool ParseDecimal(const char* s, long lo, long hi, long* out);
// Seconds (fractions allowed) of at least `lo` and at most a day, as ms.
bool ParseSeconds(const char* s, double lo, int64_t* ms);

// The usual kinds of option; a bad value is "bad NAME" (or "empty NAME").
Option FlagOption(const std::string& name, bool* on);
Option TextOption(const std::string& name, std::string* value);
Option NonEmptyOption(const std::string& name, std::string* value);
Option SecondsOption(const std::string& name, double lo, int64_t* ms);
// Adds the options of BaseOptions; --idle-exit takes at least `idle_lo`
// seconds.
void AddBaseOptions(BaseOptions* opt, double idle_lo, std::vector<Option>* options);

template <class T>
Option DecimalOption(const std::string& name, long lo, long hi, T* out) {
  return {name, false, [name, lo, hi, out](const char* v) {
            long n = 0;
            if (!ParseDecimal(v, lo, hi, &n)) return "bad " + name;
            *out = n;
            return std::string();
          }};
}

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_COMMAND_LINE_H_
