// Small helpers for the benchmarks that start the simulators: a program
// started in a folder, stopped with SIGTERM, and the files they exchange.
#ifndef VEK_BENCH_SIM_UTIL_H_
#define VEK_BENCH_SIM_UTIL_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace benchutil {

// Starts argv[0] with `args` in folder `dir`; returns its pid.
inline pid_t Spawn(const std::string& dir, std::vector<std::string> args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Waits up to five seconds for `path` to hold something.
inline bool WaitFor(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (!Read(path).empty()) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace benchutil

#endif  // VEK_BENCH_SIM_UTIL_H_
