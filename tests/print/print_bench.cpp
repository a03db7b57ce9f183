/*
 * Starts printcap as the printer on a port entry and reads back its raw and rendered capture files
 * once they stop growing. It also records fake-clock pauses, each with a probe of what had arrived
 * by then, and merges them into the final capture as "<pause N>" marks that StreamBytes counts
 * past. Start must succeed before Raw or Rendered, because both read from the work folder that
 * Start sets. Stop or the destructor ends the process.
 */
#include "print_bench.h"

#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "testutil.h"

namespace printtest {

namespace {

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

// Waits until the file holds at least `at_least` bytes and has not grown
// for `quiet_ms`; returns its bytes.
std::string SettledFile(const std::string& path, size_t at_least, int quiet_ms) {
  // The whole wait is bounded to 15 s: past the deadline the file is returned as it stands, even
  // if short or still growing.
  const int64_t deadline = NowMs() + 15000;
  int64_t last_size = -2;
  int64_t since = NowMs();
  for (;;) {
    const int64_t size = platform::FileSize(path);
    const int64_t now = NowMs();
    // Any change of size restarts the quiet period, so `since` is the time of the last change
    // seen.
    if (size != last_size) {
      last_size = size;
      since = now;
    }
    // A negative size never counts as enough, even with at_least 0. Example: at_least 8, quiet_ms
    // 300: the loop ends once the file holds 8 or more bytes and has stayed that size for 300 ms.
    const bool enough = size >= 0 && static_cast<size_t>(size) >= at_least;
    if ((enough && now - since >= quiet_ms) || now >= deadline) break;
    platform::SystemClock()->SleepMs(20);
  }
  return testutil::ReadFile(path);
}

}  // namespace

bool PrintCap::Start(const std::string& dir, const char* kind, int n, std::string* why_not) {
  const std::string program = VEK_PRINTCAP;
  if (program.empty()) {
    *why_not = "no printcap in this build (VEK_NATIVE_TOOLS_DIR)";
    return false;
  }
  const std::string entry = PortEntryPath(dir, kind, n);
  if (entry.empty()) {
    *why_not = "no place for the port entry in this run";
    return false;
  }
  // One counter for every PrintCap in the process, so each start gets its own folder (printcap-1,
  // printcap-2, ...) even under the same dir.
  static int started = 0;
  work_ = platform::JoinPath(dir, "printcap-" + std::to_string(++started));
  if (!platform::CreateDirectories(work_)) {
    *why_not = "cannot make " + work_;
    return false;
  }
  const std::string ready = platform::JoinPath(work_, "ready");
  const bool serial = std::string(kind) == "COM";
  // Paths go through NativePath because printcap is a native program. The --port-file path is the
  // file whose appearance the loop below waits for.
  std::vector<std::string> args = {serial ? "--link" : "--fifo",
                                   entry,
                                   "--raw",
                                   NativePath(platform::JoinPath(work_, "raw")),
                                   "--out",
                                   NativePath(platform::JoinPath(work_, "out")),
                                   "--port-file",
                                   NativePath(ready),
                                   "--gap",
                                   "700",
                                   "--idle-exit",
                                   "6",
                                   "--quiet"};
  if (!process_.Start(program, args, dir)) {
    *why_not = "cannot start " + program;
    return false;
  }
  // On timeout the process is left running until Stop or the destructor ends it.
  const int64_t deadline = NowMs() + 10000;
  while (!platform::FileExists(ready)) {
    if (NowMs() >= deadline) {
      *why_not = "printcap did not get " + entry + " ready";
      return false;
    }
    platform::SystemClock()->SleepMs(20);
  }
  return true;
}

std::string PrintCap::Raw(size_t at_least, int quiet_ms) {
  return SettledFile(platform::JoinPath(work_, "raw"), at_least, quiet_ms);
}

std::string PrintCap::Rendered(size_t at_least, int quiet_ms) {
  return SettledFile(platform::JoinPath(work_, "out"), at_least, quiet_ms);
}

void PrintCap::Stop() { process_.Stop(); }

PauseRecorder::PauseRecorder(std::function<std::string()> probe)
    : ScopedFakeClock({2026, 1, 2, 3, 4, 5, 0}), probe_(std::move(probe)) {}

void PauseRecorder::SleepMs(int ms) {
  // The probe runs after the base clock moves on and before on_pause, so `seen` holds what had
  // arrived before on_pause acts (e.g. closes the port).
  ScopedFakeClock::SleepMs(ms);
  pauses.push_back({ms, probe_ ? probe_() : std::string()});
  if (on_pause) on_pause(ms);
}

// Example: from 0, pauses {3000,"AB"} and {0,"AB"}, all "ABC": "AB<pause 3000>", then "" and
// "<pause 0>", then "C", giving "AB<pause 3000><pause 0>C".
std::string StreamWithPauses(const PauseRecorder& clock, size_t from, const std::string& all) {
  std::string out;
  size_t at = from;
  for (const PauseRecorder::Pause& p : clock.pauses) {
    if (p.seen.size() >= at) out += p.seen.substr(at);
    out += "<pause " + std::to_string(p.ms) + ">";
    // `at` never moves back, so a probe that saw less than before adds no bytes twice.
    at = p.seen.size() > at ? p.seen.size() : at;
  }
  if (all.size() >= at) out += all.substr(at);
  return out;
}

// Each "<pause ...>" mark counts as zero bytes, and a "<pause " with no closing '>' is counted
// byte by byte. Example: "AB<pause 3000>C" gives 3.
size_t StreamBytes(std::string_view stream) {
  size_t n = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream.compare(i, 7, "<pause ") == 0) {
      const size_t end = stream.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    ++n;
  }
  return n;
}

void WritePosIni(std::string_view terminf_lines) {
  testutil::WriteFile("pos.ini", "[TERMINF]\r\n" + std::string(terminf_lines));
}

}  // namespace printtest
