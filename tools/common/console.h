// A simulator's standard error: event lines (silenced by --quiet), failures
// and complaints about the command line, each as "NAME: TEXT".
#ifndef VEK_TOOLS_COMMON_CONSOLE_H_
#define VEK_TOOLS_COMMON_CONSOLE_H_

#include <string>

namespace simcommon {

class Console {
 public:
  explicit Console(const char* name) : name_(name) {}

  void set_quiet(bool quiet) { quiet_ = quiet; }

  // An event line, cut to 511 characters; nothing when quiet.
  void Event(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  // An event line as it is; nothing when quiet.
  void Say(const std::string& text) const;
  // A failure, shown even when quiet.
  void Error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  // A bad command line: the reason and where to look. Returns the exit
  // status for it, 2.
  int Usage(const std::string& why) const;

 private:
  const char* name_;
  bool quiet_ = false;
};

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_CONSOLE_H_
