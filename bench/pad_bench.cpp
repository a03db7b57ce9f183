// The PIN pad frame reader while the pad stays silent (Linux, on a
// pseudo-terminal reached as COM1 of a scratch current directory):
//  - SilentPad10s: the reader waits for a frame for exactly 10 seconds (the
//    caller's end of the wait); the CPU time the process spent meanwhile.
//  - SilentPadReceiveT10: PinpadReceive with T = 10, which gives up after
//    21 half-second attempts (10.5 s); its CPU time.
// The wait is meant to sleep in the kernel: a few milliseconds at most.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "carvex/pad_frame.h"
#include "carvex/wpinpad.h"
#include "platform/clock.h"
#include "platform/serial.h"

namespace {

double CpuMs() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

// A pty whose slave is the entry COM1 of a scratch folder made current, with
// the engine's pad port open on it.
struct SilentPad {
  SilentPad() {
    char tmpl[] = "/tmp/padbench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir = tmpl;
    char* cwd = getcwd(nullptr, 0);
    if (cwd != nullptr) old_cwd = cwd;
    std::free(cwd);
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) return;
    if (chdir(dir.c_str()) != 0 || symlink(ptsname(master), "COM1") != 0) return;
    ok = carvex::OpenPinpadPort(port, "COM1", 115200, 8, 0, 1);
  }
  ~SilentPad() {
    carvex::ClosePinpadPort(port);
    if (master >= 0) close(master);
    unlink((dir + "/COM1").c_str());
    unlink((dir + "/vekrdx.log").c_str());
    if (!old_cwd.empty() && chdir(old_cwd.c_str()) != 0) std::abort();
    if (!dir.empty()) rmdir(dir.c_str());
  }
  std::string dir, old_cwd;
  int master = -1;
  bool ok = false;
  platform::SerialPort port;  // the engine's pad port on the pty
};

// The same reads as the engine's port source, on a port of the bench's own.
class PortSource : public carvex::PadByteSource {
 public:
  explicit PortSource(platform::SerialPort& port) : port_(port) {}
  int Read(uint8_t* buf, int n, int timeout_ms) override {
    port_.ClearError();
    return port_.WaitRead(buf, n, timeout_ms);
  }

 private:
  platform::SerialPort& port_;
};

void SilentPad10s(benchmark::State& state) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  platform::SerialPort port;
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr ||
      !port.Open(ptsname(master)) || !port.Configure(platform::SerialSettings{115200, 8, 0, 1})) {
    state.SkipWithError("no pseudo-terminal");
    if (master >= 0) close(master);
    return;
  }
  std::vector<uint8_t> out(carvex::kPadMaxPayload);
  double cpu_ms = 0, wall_ms = 0;
  for (auto _ : state) {
    PortSource source(port);
    uint16_t len = 0;
    int64_t start = NowMs();
    double before = CpuMs();
    int r = carvex::ReadPadFrame(source, out.data(), &len, 45, start + 10000);
    cpu_ms = CpuMs() - before;
    wall_ms = static_cast<double>(NowMs() - start);
    if (r != carvex::kPadNoFrame) state.SkipWithError("a frame arrived from a silent pad");
  }
  state.counters["cpu_ms"] = cpu_ms;
  state.counters["wall_ms"] = wall_ms;
  port.Close();
  close(master);
}
BENCHMARK(SilentPad10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void SilentPadReceiveT10(benchmark::State& state) {
  SilentPad pad;
  if (!pad.ok) {
    state.SkipWithError("no pseudo-terminal as COM1");
    return;
  }
  std::vector<uint8_t> out(carvex::kPadMaxPayload);
  double cpu_ms = 0, wall_ms = 0;
  for (auto _ : state) {
    uint16_t len = 0;
    int64_t start = NowMs();
    double before = CpuMs();
    int r = carvex::PinpadReceive(pad.port, out.data(), &len, 10);
    cpu_ms = CpuMs() - before;
    wall_ms = static_cast<double>(NowMs() - start);
    if (r != -1) state.SkipWithError("a frame arrived from a silent pad");
  }
  state.counters["cpu_ms"] = cpu_ms;
  state.counters["wall_ms"] = wall_ms;
}
BENCHMARK(SilentPadReceiveT10)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
