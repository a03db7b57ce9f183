// Serial port waits on a pseudo-terminal (Linux):
//  - WaitReadLatency: a byte written into the pty master while the port
//    waits in WaitRead; the time until WaitRead returns it (median and 99th
//    percentile over all samples, as counters in microseconds).
//  - IdleWaitRead10s: one 10-second WaitRead with nothing arriving; the CPU
//    time the process spent meanwhile (getrusage), in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/serial.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pty whose slave is open as a configured SerialPort.
struct PtyPort {
  PtyPort() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* slave = ptsname(master);
    ok = slave != nullptr && port.Open(slave) && port.Configure(platform::SerialSettings{115200, 8, 0, 1});
  }
  ~PtyPort() {
    port.Close();
    if (master >= 0) close(master);
  }
  int master = -1;
  bool ok = false;
  platform::SerialPort port;
};

double CpuMs() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

void WaitReadLatency(benchmark::State& state) {
  PtyPort pty;
  if (!pty.ok) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::mutex mu;
  std::condition_variable cv;
  Clock::time_point sent;
  bool have_sent = false, done = false, stop = false;
  std::vector<double> samples_us;

  // The port side: waits for each byte and stamps its arrival.
  std::thread reader([&] {
    char buf[16];
    for (;;) {
      int got = pty.port.WaitRead(buf, sizeof buf, 1000);
      Clock::time_point now = Clock::now();
      std::lock_guard<std::mutex> lock(mu);
      if (stop) return;
      if (got > 0 && have_sent) {
        samples_us.push_back(std::chrono::duration<double, std::micro>(now - sent).count());
        have_sent = false;
        done = true;
        cv.notify_all();
      }
    }
  });

  for (auto _ : state) {
    // Let the reader settle into its wait before the byte goes out.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    {
      std::lock_guard<std::mutex> lock(mu);
      done = false;
      have_sent = true;
      sent = Clock::now();
    }
    if (write(pty.master, "x", 1) != 1) {
      state.SkipWithError("write to the pty master failed");
      break;
    }
    std::unique_lock<std::mutex> lock(mu);
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) {
      state.SkipWithError("the byte never arrived");
      break;
    }
    state.SetIterationTime(samples_us.back() / 1e6);
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    stop = true;
  }
  (void)!write(pty.master, "x", 1);  // wake the reader
  reader.join();

  if (!samples_us.empty()) {
    std::sort(samples_us.begin(), samples_us.end());
    state.counters["median_us"] = samples_us[samples_us.size() / 2];
    state.counters["p99_us"] = samples_us[samples_us.size() * 99 / 100];
    state.counters["samples"] = static_cast<double>(samples_us.size());
  }
}
BENCHMARK(WaitReadLatency)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void IdleWaitRead10s(benchmark::State& state) {
  PtyPort pty;
  if (!pty.ok) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  double cpu_ms = 0;
  for (auto _ : state) {
    char buf[16];
    double before = CpuMs();
    int got = pty.port.WaitRead(buf, sizeof buf, 10000);
    cpu_ms = CpuMs() - before;
    if (got != 0) state.SkipWithError("data arrived during the idle wait");
  }
  state.counters["cpu_ms"] = cpu_ms;
}
BENCHMARK(IdleWaitRead10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
