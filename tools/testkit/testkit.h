// What the tests and the soak share to run the kit on the simulators: a
// program started and stopped (a simulator, or a sale in a process of its
// own), and small file chores.
#ifndef VEK_TOOLS_TESTKIT_TESTKIT_H_
#define VEK_TOOLS_TESTKIT_TESTKIT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class Process {
 public:
  Process() = default;
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `program` with `args` (no spaces in them) in folder `dir` (""
  // keeps this process's), its standard error going to the file `err` when
  // one is named. On POSIX the program never outlives this process.
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
             const std::string& err = "");
  // Waits up to `ms` for the end: the exit code (a POSIX program ended by
  // signal N gives -N), or nothing while it runs.
  std::optional<int> Wait(int ms);
  // Asks the program to end and waits up to 10 s for it: the exit code, or
  // nothing when it had to be killed. A Unix program started from wine
  // cannot be signalled from here: on Windows Stop only lets go of it (the
  // simulators are given an idle limit and end by themselves).
  std::optional<int> Stop();
  // Ends it at once (SIGKILL, TerminateProcess) and collects it.
  void Kill();
  // The POSIX process id while it is started and not yet collected, else -1.
  long long pid() const { return pid_; }

 private:
  long long pid_ = -1;                       // POSIX process id
  [[maybe_unused]] void* handle_ = nullptr;  // Windows process handle (unused on POSIX)
};

// Makes `dir` the current directory for the scope and restores the
// previous one afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  // Whether `dir` became the current directory.
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// The whole file as bytes; "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes the bytes exactly (binary); false when they could not be written.
bool WriteFile(const std::string& path, std::string_view bytes);
// Copies a file that holds something; false when it is empty or missing.
bool CopyFile(const std::string& from, const std::string& to);
// Waits up to `ms` for `path` to hold something.
bool WaitForFile(const std::string& path, int ms);
// Today's local date, YYYYMMDD.
std::string Today();
// `s` without the characters of `pad` at its end.
std::string Trimmed(std::string s, std::string_view pad);

}  // namespace testkit

#endif  // VEK_TOOLS_TESTKIT_TESTKIT_H_
