// The detail list of a 999-record journal (the most it lists), in a scratch
// current directory, against what it cannot do with less:
//  - DetailList999: PrintWater, the list kept in the slip file (no printer).
//  - ReadJournalAndWriteList999: one sequential read of the same journal
//    and one write of the same list text. DetailList999 is meant to stay
//    within 3 times this.
//  - RereadFromStart999: only the journal reads of a list that reopens the
//    journal and reads it from its start for every record, for scale.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex/config.h"
#include "carvex/detail_list.h"
#include "carvex/engine.h"
#include "carvex/host_call.h"

namespace {

// The call state the code under test reads and writes.
carvex::CallState call;

constexpr int kRecords = carvex::kDetailListMaxRecords;
constexpr const char* kSlip = "receipt.txt";

std::string Record(int i) {
  std::string r(carvex::kJournalRecordSize, ' ');
  char buf[32];
  std::snprintf(buf, sizeof buf, "OP%06d", i);
  r.replace(15, 8, buf);
  std::snprintf(buf, sizeof buf, "62220212%011d", i);
  r.replace(60, 19, buf);
  std::snprintf(buf, sizeof buf, "%012d", i * 1234);
  r.replace(80, 12, buf);
  std::snprintf(buf, sizeof buf, "%06d", i);
  r.replace(92, 6, buf);
  r.replace(136, 8, "12345678");
  r.replace(228, 4, "SALE");
  return r;
}

std::string ReadAll(const char* path) {
  std::string out;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// A scratch folder made current, holding a journal of kRecords records; the
// list text PrintWater makes of it.
struct Scene {
  Scene() {
    char tmpl[] = "/tmp/detail-list-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) std::abort();
    dir = tmpl;
    std::string journal;
    for (int i = 1; i <= kRecords; ++i) journal += Record(i);
    std::FILE* f = std::fopen(carvex::kJournalFile, "wb");
    if (f == nullptr || std::fwrite(journal.data(), 1, journal.size(), f) != journal.size()) std::abort();
    std::fclose(f);
    std::memset(&call.config, 0, sizeof call.config);
    std::strcpy(call.config.MCHT_NAME, "DEMO MART");
    call.config.printMode = 2;
    std::strcpy(call.slip_path, kSlip);
    if (carvex::PrintWater(call.config, call.slip_path) != 0) std::abort();
    list = ReadAll(kSlip);
  }
  ~Scene() {
    std::remove(kSlip);
    std::remove(carvex::kJournalFile);
    std::remove("vekrdx.log");
    if (chdir("/") == 0) rmdir(dir.c_str());
  }
  std::string dir;
  std::string list;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DetailList999(benchmark::State& state) {
  TheScene();
  for (auto _ : state) {
    if (carvex::PrintWater(call.config, call.slip_path) != 0) state.SkipWithError("PrintWater failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(DetailList999);

void ReadJournalAndWriteList999(benchmark::State& state) {
  const std::string& list = TheScene().list;
  char record[carvex::kJournalRecordSize];
  for (auto _ : state) {
    std::FILE* in = std::fopen(carvex::kJournalFile, "rb");
    int n = 0;
    while (std::fread(record, 1, sizeof record, in) == sizeof record) ++n;
    std::fclose(in);
    benchmark::DoNotOptimize(n);
    std::FILE* out = std::fopen(kSlip, "wb");
    std::fwrite(list.data(), 1, list.size(), out);
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ReadJournalAndWriteList999);

void RereadFromStart999(benchmark::State& state) {
  TheScene();
  char record[carvex::kJournalRecordSize];
  for (auto _ : state) {
    for (int i = 1; i <= kRecords; ++i) {
      std::FILE* in = std::fopen(carvex::kJournalFile, "rb");
      for (int k = 0; k < i; ++k) {
        if (std::fread(record, 1, sizeof record, in) != sizeof record) break;
      }
      std::fclose(in);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(RereadFromStart999)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
