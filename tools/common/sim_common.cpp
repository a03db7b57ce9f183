/*
 * Holds the process-wide stop flag and its signal set-up, plus helpers for the clock, atomic file
 * replacement, number parsing, walking the arguments, a raw pseudo-terminal and an atomic symbolic
 * link. g_stop is set only after InstallStopSignals has run. Value may consume the following
 * argument, which Next then skips. Descriptors and the path from OpenRawPty pass to the caller.
 */
#include "sim_common.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace simcommon {

volatile sig_atomic_t g_stop = 0;

namespace {
// The handler does nothing but store to the sig_atomic_t flag, which the loops read.
void OnSignal(int) { g_stop = 1; }
}  // namespace

void InstallStopSignals() {
  // sa_flags stays 0, with no SA_RESTART, so a call blocked when the signal arrives returns with
  // EINTR and the loop can look at g_stop.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole seconds become ms, and the nanoseconds are cut to ms: 3 s and 7,999,999 ns give 3007.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WriteAtomically(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose can fail on its final flush, so its result counts as well.
  ok = (std::fclose(f) == 0) && ok;
  // The temporary lies beside path, so the rename replaces path in one step.
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

bool ParseDecimal(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  // strtol accepts leading blanks and a sign. Overflow, trailing text and values outside [lo, hi]
  // are refused.
  if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseSeconds(const char* s, double lo, int64_t* ms) {
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end == s || *end != '\0' || !(v >= lo) || v > 86400) return false;
  *ms = static_cast<int64_t>(v * 1000 + 0.5);
  return true;
}

bool ArgWalker::Next() {
  if (++i_ >= argc_) return false;
  name_ = argv_[i_];
  value_.clear();
  has_value_ = false;
  size_t eq = name_.find('=');
  // Only names starting with "--" are split at the first '='.
  if (name_.rfind("--", 0) == 0 && eq != std::string::npos) {
    value_ = name_.substr(eq + 1);
    name_.resize(eq);
    has_value_ = true;
  }
  return true;
}

const char* ArgWalker::Value() {
  if (has_value_) return value_.c_str();
  if (i_ + 1 >= argc_) return nullptr;
  // Takes the following argument, so the next Next skips past it.
  return argv_[++i_];
}

bool OpenRawPty(int* master, int* kept_slave, std::string* slave_name, std::string* error) {
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    *error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (m >= 0) close(m);
    return false;
  }
  // Only the master is made non-blocking here, while the slave is opened non-blocking.
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  int s = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio;
  // A single failure path for the slave, which closes it only if the open succeeded.
  if (s < 0 || tcgetattr(s, &tio) != 0) {
    *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    if (s >= 0) close(s);
    close(m);
    return false;
  }
  // Raw from the start: no echo and no line end translation of what passes
  // before the program on the other side sets the line up itself.
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // VMIN and VTIME of 0 make reads return at once, even with nothing.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  tcsetattr(s, TCSANOW, &tio);
  *master = m;
  *kept_slave = s;
  *slave_name = name;
  return true;
}

bool LinkAtomically(const std::string& target, const std::string& link, std::string* error) {
  struct stat st;
  // lstat sees the link itself, and a missing link is simply created.
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = link + " exists and is not a symbolic link";
    return false;
  }
  std::string tmp = link + ".tmp" + std::to_string(getpid());
  // Clears a leftover temporary, which would make symlink fail.
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link.c_str()) != 0) {
    *error = "cannot link " + link + " to " + target + ": " + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace simcommon
