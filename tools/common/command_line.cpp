/*
 * Turns argv into calls of each matching Option's take function and stops at the first complaint.
 * ArgWalker splits each argument into a name and an optional value given after '=', and hands out
 * the following argument as a value only when asked, so Next and Value must alternate in the order
 * ReadCommandLine calls them. Find looks an option up by its exact name. The option builders
 * return closures that write straight into variables the caller owns, so those variables must
 * still exist whenever take runs.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace simcommon {
namespace {

// Walks the arguments: "--name=value" and "--name value" both give the
// option `name()` with its value.
class ArgWalker {
 public:
  ArgWalker(int argc, char** argv) : argc_(argc), argv_(argv) {}
  // Moves to the next argument; false at the end.
  bool Next() {
    if (++i_ >= argc_) return false;
    name_ = argv_[i_];
    value_.clear();
    has_value_ = false;
    size_t eq = name_.find('=');
    // Only arguments starting with "--" are split, at the first '='. "--port-file=p" gives the
    // name "--port-file" and the value "p", while "-x=1" stays one whole name.
    if (name_.rfind("--", 0) == 0 && eq != std::string::npos) {
      value_ = name_.substr(eq + 1);
      name_.resize(eq);
      has_value_ = true;
    }
    return true;
  }
  const std::string& name() const { return name_; }
  // Whether the value came with '=' in the same argument.
  bool has_value() const { return has_value_; }
  // The value: the part after '=', else the next argument (taken), else
  // nullptr.
  const char* Value() {
    if (has_value_) return value_.c_str();
    if (i_ + 1 >= argc_) return nullptr;
    // Consumes the next argument, so the following Next moves past it.
    return argv_[++i_];
  }

 private:
  int argc_;
  char** argv_;
  // Starts at 0 so that the first Next skips argv[0].
  int i_ = 0;
  std::string name_;
  std::string value_;
  bool has_value_ = false;
};

const Option* Find(const std::vector<Option>& options, const std::string& name) {
  for (const Option& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

int ReadCommandLine(int argc, char** argv, const std::vector<Option>& options, const char* help, const Console& console,
                    const std::function<std::string()>& check) {
  ArgWalker args(argc, argv);
  while (args.Next()) {
    const std::string name = args.name();
    // Help wins wherever it stands, but only if no earlier argument drew a complaint.
    if (name == "--help" || name == "-h") {
      std::fputs(help, stdout);
      return 0;
    }
    const Option* option = Find(options, name);
    const char* v = nullptr;
    // A flag given with "=value" is refused, and a flag's take receives nullptr.
    if (option && option->flag) {
      if (args.has_value()) return console.Usage(name + " takes no value");
    } else if (!(v = args.Value())) {
      return console.Usage(name.rfind("--", 0) == 0 ? "missing value for " + name : "unknown argument " + name);
    } else if (!option) {
      return console.Usage("unknown option " + name);
    }
    // Reached only with a known option: either a flag with v still nullptr, or a valued option
    // with v set.
    std::string why = option->take(v);
    if (!why.empty()) return console.Usage(why);
  }
  std::string why = check();
  // check sees the whole line only after every argument was taken; -1 tells the caller to go on.
  return why.empty() ? -1 : console.Usage(why);
}

bool ParseDecimal(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  // errno catches an out-of-range number, end == s catches text with no digits, and *end catches
  // trailing text such as "12x".
  if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseSeconds(const char* s, double lo, int64_t* ms) {
  char* end = nullptr;
  double v = std::strtod(s, &end);
  // !(v >= lo) also rejects NaN, and "inf" fails the one-day limit.
  if (end == s || *end != '\0' || !(v >= lo) || v > 86400) return false;
  *ms = static_cast<int64_t>(v * 1000 + 0.5);
  return true;
}

Option FlagOption(const std::string& name, bool* on) {
  return {name, true, [on](const char*) {
            *on = true;
            return std::string();
          }};
}

Option TextOption(const std::string& name, std::string* value) {
  return {name, false, [value](const char* v) {
            *value = v;
            return std::string();
          }};
}

Option NonEmptyOption(const std::string& name, std::string* value) {
  return {name, false, [name, value](const char* v) {
            // Refuses a value such as "--name=" that TextOption would accept.
            if (*v == '\0') return "empty " + name;
            *value = v;
            return std::string();
          }};
}

Option SecondsOption(const std::string& name, double lo, int64_t* ms) {
  return {name, false, [name, lo, ms](const char* v) {
            if (!ParseSeconds(v, lo, ms)) return "bad " + name;
            return std::string();
          }};
}

void AddBaseOptions(BaseOptions* opt, double idle_lo, std::vector<Option>* options) {
  options->push_back(TextOption("--port-file", &opt->port_file));
  // When the option is absent, idle_exit_ms keeps its 0, which IdleOver reads as no limit.
  options->push_back(SecondsOption("--idle-exit", idle_lo, &opt->idle_exit_ms));
  options->push_back(FlagOption("--quiet", &opt->quiet));
}

}  // namespace simcommon
