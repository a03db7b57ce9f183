#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/process.h"

extern char** environ;

namespace platform {

bool RunAndWait(const std::string& path, int* exit_code) {
  if (path.empty()) return false;

  // Only standard input, output and error go to the child: descriptors the
  // caller holds (serial ports, sockets, journal files) stay its own.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }

  // posix_spawn (not posix_spawnp) takes the path as it is, relative to the
  // current directory, and reports a failed exec as its result.
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);

  int code;
  if (waited != pid) {
    code = INT_MIN;  // status lost, e.g. the caller ignores SIGCHLD
  } else if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    code = -WTERMSIG(status);
  } else {
    code = INT_MIN;
  }
  if (exit_code != nullptr) *exit_code = code;
  return true;
}

}  // namespace platform
