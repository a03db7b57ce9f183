#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

// Longest sleep between two looks at the child: the wait ends at most this
// late after the child did.
constexpr int kPollMaxMs = 10;
// How long a killed child is given to be reaped. One stuck in the kernel
// (a device write that cannot be interrupted) is left behind rather than
// holding the caller.
constexpr int64_t kReapMs = 2000;

// Starts `path`; 0 when it could not be started.
pid_t Spawn(const std::string& path) {
  // Only standard input, output and error go to the child: descriptors the
  // caller holds (serial ports, sockets, journal files) stay its own.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  // posix_spawn (not posix_spawnp) takes the path as it is, relative to the
  // current directory, and reports a failed exec as its result.
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// Waits up to `timeout_ms` for the child to end. 1 ended (*status set),
// 0 still running, -1 ended with its status lost (the caller ignores
// SIGCHLD: the child is reaped by the system and only its absence shows).
// The real clock: the child runs in real time even where a test installed
// a fake one.
int WaitFor(pid_t pid, int64_t timeout_ms, int* status) {
  Clock* clock = SystemClock();
  const int64_t deadline = clock->MonotonicMs() + (timeout_ms > 0 ? timeout_ms : 0);
  int pause_ms = 1;
  for (;;) {
    const pid_t waited = waitpid(pid, status, WNOHANG);
    if (waited == pid) return 1;
    if (waited < 0 && errno != EINTR && kill(pid, 0) != 0) return -1;
    const int64_t left = deadline - clock->MonotonicMs();
    if (left <= 0) return 0;
    clock->SleepMs(static_cast<int>(left < pause_ms ? left : pause_ms));
    if (pause_ms < kPollMaxMs) pause_ms *= 2;
  }
}

int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return INT_MIN;
}

}  // namespace

RunEnd RunAndWait(const std::string& path, int64_t timeout_ms, int* exit_code) {
  if (path.empty()) return RunEnd::kNotStarted;
  const pid_t pid = Spawn(path);
  if (pid <= 0) return RunEnd::kNotStarted;

  int status = 0;
  const int waited = WaitFor(pid, timeout_ms, &status);
  if (waited == 0) {
    kill(pid, SIGKILL);
    WaitFor(pid, kReapMs, &status);
    return RunEnd::kTimedOut;
  }
  if (exit_code != nullptr) *exit_code = waited > 0 ? CodeOf(status) : INT_MIN;
  return RunEnd::kExited;
}

}  // namespace platform
