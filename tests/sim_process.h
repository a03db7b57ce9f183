// A simulator program (host, PIN pad, printer) started by a test and
// stopped at the end of it. The simulators are native Linux programs; a
// Windows test under wine64 starts them through wine's support for Unix
// programs.
#ifndef VEK_TESTS_SIM_PROCESS_H_
#define VEK_TESTS_SIM_PROCESS_H_

#include <string>
#include <vector>

namespace testutil {

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess() { Stop(); }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts `program` with `args` (no spaces in them) in folder `dir`.
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
  // Asks the program to end and waits a little for it (on Windows the
  // simulators end by themselves: give them an idle limit).
  void Stop();

 private:
  long long pid_ = -1;
};

// Waits up to `ms` for `path` to exist and hold a decimal number; returns
// it, or -1.
int WaitForNumberFile(const std::string& path, int ms);

}  // namespace testutil

#endif  // VEK_TESTS_SIM_PROCESS_H_
