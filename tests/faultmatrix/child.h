// A sale run in a process of its own, so that the fault matrix can kill the
// till in the middle of it and start the next sale in a new process.
#ifndef VEK_TESTS_FAULTMATRIX_CHILD_H_
#define VEK_TESTS_FAULTMATRIX_CHILD_H_

#include <string>
#include <vector>

namespace faultmatrix {

class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts `program` with `args` (no spaces in them) in folder `dir`.
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
  // Waits up to `ms` for the end; true with the exit code (a POSIX child
  // ended by signal N gives -N) when it ended.
  bool Wait(int ms, int* exit_code);
  // Ends it at once (SIGKILL, TerminateProcess) and collects it.
  void Kill();

 private:
  long long pid_ = -1;      // POSIX pid
  void* handle_ = nullptr;  // Windows process handle
};

// GBK bytes (the kit's texts) as UTF-8, for the printed matrix.
std::string GbkToUtf8(const std::string& gbk);

// Puts the sale's process under `env` before the kit is loaded ("full": no
// file may grow past `kFullBytes`; "ro:NAME": the file NAME of the current
// folder is read-only). False when this machine cannot do it.
inline constexpr long kFullBytes = 400;
bool ApplySaleEnv(const std::string& env, const std::string& kit);

}  // namespace faultmatrix

#endif  // VEK_TESTS_FAULTMATRIX_CHILD_H_
