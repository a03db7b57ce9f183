// The soak: many sales in one process, as a till that runs all day makes
// them, on the PIN pad and host simulators. The kit's libraries are loaded
// and unloaded on every sale (allgate loads the engine, the engine the host
// link), so whatever a load does not give back piles up here. Every so many
// sales the runner reads the process's memory, handles, threads and free
// TLS indexes; one sale in a hundred fails on purpose in the middle (a
// silent host, a pad that hangs up), and the sale after it must be
// approved again.
#ifndef VEK_TOOLS_SOAK_SOAK_H_
#define VEK_TOOLS_SOAK_SOAK_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/process_stats.h"

namespace soak {

// How the sales reach AllinOne.
enum class Route {
  kAllinOne,  // the till loads allgate once and calls AllinOne
  kTillora,   // tillora's core in file-interface mode, through tillface
};

// What a sale is planned to meet.
enum class Fault {
  kNone,
  kHostSilent,  // the host takes the transaction message and never answers
  kPadHangup,   // the pad sends the host-bound message and hangs up
};

struct Options {
  Route route = Route::kAllinOne;
  int mode = 0;  // COMM_MODE of comm.ini: 0 plain TCP, 3 TLS 1.2
  int sales = 1000;
  int every = 100;        // figures every this many sales
  int fault_every = 100;  // one sale in this many fails on purpose; 0: none
  int warmup = 50;        // memory growth is measured from after this sale
  std::string kit;        // folder with the built libraries
  std::string config;     // the sample configuration (transtype.ini, ...)
  std::string tls;        // server.pem and server.key for the host (native path)
  std::string pinpadsim;  // the simulators (native programs)
  std::string hostsim;
  std::string work;  // an empty folder for the till's and the kit's files
};

// The process's figures at one moment.
struct Reading {
  platform::ProcessStats process{};
  // Heap bytes in use as AddressSanitizer's allocator counts them; -1 in a
  // build without it. Under the sanitizer the process's memory grows with
  // every load of an instrumented library (its globals are registered with
  // the sanitizer, which never gives that bookkeeping back), so there the
  // heap in use is what tells whether the kit leaks.
  int64_t sanitizer_heap = -1;
};

Reading Read();

// The figures after a number of sales.
struct Sample {
  int sales = 0;
  int approved = 0;
  Reading reading;
  int median_ms = 0;   // of the sales since the previous sample
  double mean_ms = 0;  // likewise
};

struct Result {
  // Set when the soak could not be set up or had to stop; `skipped` when
  // this run has no ports of its own for the pad (see tools/testkit/ports.h).
  std::string error;
  bool skipped = false;

  int sales = 0;  // sales made
  int approved = 0;
  int good_planned = 0;   // sales planned to be approved
  int good_approved = 0;  // of those, approved with the amount asked for
  int faults_planned = 0;
  int faults_failed = 0;                   // fault sales that ended with a failure response
  std::map<std::string, int> fault_codes;  // response code of the fault sales
  std::vector<std::string> wrong;          // the first sales that went otherwise

  Reading first;        // after the first sale
  Reading baseline;     // after the warm-up
  Reading last;         // after the last sale
  int warmup_sale = 0;  // the sale after which `baseline` was read
  std::vector<Sample> samples;

  int SalesAfterWarmup() const;
  // Growth from the warm-up to the end, bytes per sale.
  double PrivateGrowthPerSale() const;
  double WorkingSetGrowthPerSale() const;
  double SanitizerHeapGrowthPerSale() const;  // 0 without the sanitizer
  // The growth that tells a leak: the sanitizer's heap in use where there
  // is one, otherwise the private memory.
  double MemoryGrowthPerSale() const;
  const char* MemoryGrowthName() const;
};

Fault PlannedFault(const Options& options, int sale);
const char* FaultName(Fault fault);

// Runs the soak; `on_sample` (may be empty) sees each sample as it is taken.
Result Run(const Options& options, const std::function<void(const Sample&)>& on_sample);

// One line of figures, for people: "sales 100 approved 99 | private ...".
std::string FormatSample(const Sample& s);
// The growth after the warm-up, for people.
std::string FormatGrowth(const Result& r);

}  // namespace soak

#endif  // VEK_TOOLS_SOAK_SOAK_H_
