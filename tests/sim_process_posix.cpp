/*
 * Runs a simulator as a forked child whose working directory is dir, and ends it in Stop. Start
 * stops any earlier child first, so one object tracks at most one process.
 */
#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim_process.h"
#include "platform/clock.h"

namespace testutil {

bool SimProcess::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  Stop();
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  pid_ = pid;
  return true;
}

void SimProcess::Stop() {
  if (pid_ <= 0) return;
  pid_t pid = static_cast<pid_t>(pid_);
  pid_ = -1;
  kill(pid, SIGTERM);
  // SIGTERM gets up to 300 checks 10 ms apart, about 3 s, before SIGKILL and a blocking waitpid
  // reap the child.
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    platform::SystemClock()->SleepMs(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace testutil
