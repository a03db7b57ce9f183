// What the simulators (hostsim, pinpadsim, printcap) share: the stop flag
// and its signals, the monotonic clock, files replaced in one rename,
// option parsing, and a raw pseudo-terminal behind a link.
#ifndef VEK_TOOLS_SIM_COMMON_H_
#define VEK_TOOLS_SIM_COMMON_H_

#include <signal.h>

#include <cstdint>
#include <string>

namespace simcommon {

// Set by SIGTERM and SIGINT once InstallStopSignals() ran.
extern volatile sig_atomic_t g_stop;
// SIGTERM and SIGINT set g_stop; SIGPIPE is ignored (a peer that went away
// shows as a failed write).
void InstallStopSignals();

// Milliseconds of the monotonic clock.
int64_t NowMs();

// Replaces `path` with `text` in one rename, so a reader sees the old or the
// new content, never a half-written one.
bool WriteAtomically(const std::string& path, const std::string& text);

// A whole decimal number within [lo, hi].
bool ParseDecimal(const char* s, long lo, long hi, long* out);
// Seconds (fractions allowed) of at least `lo` and at most a day, as ms.
bool ParseSeconds(const char* s, double lo, int64_t* ms);

// Walks the command line: "--name=value" and "--name value" both give the
// option `name()` with its value.
class ArgWalker {
 public:
  ArgWalker(int argc, char** argv) : argc_(argc), argv_(argv) {}
  // Moves to the next argument; false at the end.
  bool Next();
  const std::string& name() const { return name_; }
  // Whether the value came with '=' in the same argument.
  bool has_value() const { return has_value_; }
  // The value: the part after '=', else the next argument (taken), else
  // nullptr.
  const char* Value();

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
  std::string name_;
  std::string value_;
  bool has_value_ = false;
};

// A pseudo-terminal in raw mode: its non-blocking master, and its slave
// kept open so that the master does not report a hang-up while nobody else
// has the slave open. On failure returns false with a reason.
bool OpenRawPty(int* master, int* kept_slave, std::string* slave_name, std::string* error);

// Points the symbolic link `link` at `target`, replacing an earlier link in
// one rename; refuses to replace anything that is not a link.
bool LinkAtomically(const std::string& target, const std::string& link, std::string* error);

}  // namespace simcommon

#endif  // VEK_TOOLS_SIM_COMMON_H_
