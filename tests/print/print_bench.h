// The printer side of the printing tests: printcap (a native program) takes
// the printer's place on COMn or LPTn as the code under test finds them from
// its current directory: entries of that directory on POSIX, the wine
// prefix's dosdevices under wine. A clock that records pauses instead of
// sleeping, and what the cashier is shown when a warning box comes up.
#ifndef VEK_TESTS_PRINT_PRINT_BENCH_H_
#define VEK_TESTS_PRINT_PRINT_BENCH_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fake_clock.h"
#include "platform/clock.h"
#include "testkit.h"

namespace printtest {

// --- Platform pieces (print_bench_posix.cpp / print_bench_win32.cpp) -----

// The native path at which COM<n> / LPT<n> ("COM", "LPT") is looked for when
// `dir` is the current directory; "" when this run cannot place one.
std::string PortEntryPath(const std::string& dir, const char* kind, int n);
// A native path as this program names it, and back.
std::string NativePath(const std::string& local);
std::string LocalPath(const std::string& native);
// A port number that no printer of the machine has, and the call that
// makes COM<n> / LPT<n> seen from `dir` a port that cannot be opened.
int DeadPortNumber();
void MakeDeadPort(const std::string& dir, const char* kind, int n);
// Runs `fn`, which is expected to warn the cashier, and returns what the
// cashier was shown: "caption: text" (GBK), "" when nothing came up.
std::string WarningShownBy(const std::function<void()>& fn);

// --- printcap -------------------------------------------------------------

class PrintCap {
 public:
  PrintCap() = default;
  ~PrintCap() { Stop(); }

  // Starts printcap as the printer on `kind` n seen from `dir`: a
  // pseudo-terminal for "COM", a FIFO for "LPT". False with the reason when
  // this run has no printcap or cannot place the port.
  bool Start(const std::string& dir, const char* kind, int n, std::string* why_not);
  // Every byte received so far, once at least `at_least` have come and
  // nothing more for `quiet_ms` (bounded to 15 s in all).
  std::string Raw(size_t at_least = 0, int quiet_ms = 300);
  // The readable form so far, read after the same kind of wait.
  std::string Rendered(size_t at_least = 0, int quiet_ms = 400);
  void Stop();

 private:
  std::string work_;  // folder of printcap's files (local path)
  testkit::Process process_;
};

// --- A clock that records pauses -----------------------------------------

// Installed for its scope: a pause returns at once and is recorded with what
// `probe` reports at that moment (e.g. what the printer has received).
class PauseRecorder : public testutil::ScopedFakeClock {
 public:
  explicit PauseRecorder(std::function<std::string()> probe = {});
  void SleepMs(int ms) override;

  struct Pause {
    int ms;
    std::string seen;
  };
  std::vector<Pause> pauses;
  std::function<void(int)> on_pause;  // runs inside a pause, after the probe

 private:
  std::function<std::string()> probe_;
};

// What a printer received around the recorded pauses: the bytes from
// offset `from` of `all`, with "<pause N>" where a pause of N ms came.
std::string StreamWithPauses(const PauseRecorder& clock, size_t from, const std::string& all);
// The count of bytes such a stream stands for (its marks left out).
size_t StreamBytes(std::string_view stream);

// pos.ini in the current directory: section TERMINF with these lines.
void WritePosIni(std::string_view terminf_lines);

// The bytes a C runtime text stream writes for "\n" on this platform.
std::string TextLineFeed();

}  // namespace printtest

#endif  // VEK_TESTS_PRINT_PRINT_BENCH_H_
