// A logged line against its floor: opening the file, appending the same
// bytes and closing it, which every line has to do anyway.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "carvex/carvex_log.h"
#include "common/log.h"

namespace {

// The pid in the name keeps runs apart; removing the file first lets each benchmark start with
// none.
std::string ScratchFile(const char* name) {
  std::string path = std::string("/tmp/vekbench-") + std::to_string(getpid()) + "-" + name;
  std::remove(path.c_str());
  return path;
}

void BM_LoggedLine(benchmark::State& state) {
  std::string path = ScratchFile("logged.log");
  // Each iteration formats and writes one error-level line to path through the logger with
  // carvex's configuration; ++n changes the text every time.
  common::Logger log(carvex::kLogConfig);
  int n = 0;
  for (auto _ : state) {
    log.Write(common::kError, 1234, "/src/carvex/carvex.cpp", path.c_str(), "PinBand=[%d],PinXor=[%d] iRet=[%d]", 1, 0,
              ++n);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_LoggedLine);

void BM_OpenAppendClose(benchmark::State& state) {
  std::string path = ScratchFile("floor.log");
  // These are fixed bytes shaped like a logged line, so only open, append and close are timed; a
  // failed open stops the run with an error.
  const std::string line = " ERROR|20261212131313|_____carvex.cpp:1234|cvex|PinBand=[1],PinXor=[0] iRet=[1]\n";
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr) {
      state.SkipWithError("cannot open");
      break;
    }
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_OpenAppendClose);

}  // namespace

BENCHMARK_MAIN();
