/*
 * Starts a program as a forked child running execv, and waits for, stops or kills it by its
 * process id, which pid_ holds while the child is started and not yet collected. Wait polls
 * without blocking until a deadline, so Wait(0) checks once. Stop sends SIGTERM, waits up to 10 s
 * and falls back to Kill.
 */
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "testkit.h"

namespace testkit {

bool Process::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                    const std::string& err) {
  // A child still held is stopped first so that its id is not overwritten.
  Stop();
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `all`, which stays alive until the child calls execv from this frame.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The kernel sends SIGKILL to the child once its parent ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Exit codes 126 (folder not entered) and 127 (execv failed) reach the caller only through
    // Wait, since Start has already returned true.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    if (!err.empty()) {
      int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, 2);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  pid_ = pid;
  return true;
}

std::optional<int> Process::Wait(int ms) {
  if (pid_ <= 0) return std::nullopt;
  const pid_t pid = static_cast<pid_t>(pid_);
  const int64_t end = platform::SystemClock()->MonotonicMs() + ms;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid_ = -1;
      // A child ended by signal 9 gives -9.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    if (platform::SystemClock()->MonotonicMs() >= end) return std::nullopt;
    platform::SystemClock()->SleepMs(10);
  }
}

std::optional<int> Process::Stop() {
  if (pid_ <= 0) return std::nullopt;
  kill(static_cast<pid_t>(pid_), SIGTERM);
  std::optional<int> code = Wait(10000);
  if (!code) Kill();
  return code;
}

void Process::Kill() {
  if (pid_ <= 0) return;
  kill(static_cast<pid_t>(pid_), SIGKILL);
  waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  pid_ = -1;
}

}  // namespace testkit
