// soak: many sales in one process on the simulators, with the process's
// figures every so many sales. See soak.h and --help.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "platform/files.h"
#include "soak.h"

namespace {

// Passed to ReadCommandLine as the help text. The exit rules in its last paragraph are the ones
// main checks after the run.
const char kHelp[] =
    "Usage: soak [OPTION]...\n"
    "Makes many sales in one process on the PIN pad and host simulators, as a\n"
    "till that runs all day: allgate is loaded once and AllinOne called for\n"
    "every sale (or tillora's core sells through tillface in file-interface\n"
    "mode). One sale in a hundred fails on purpose in the middle, by turns a\n"
    "host that does not answer and a pad that hangs up. Every K sales a line\n"
    "shows the approved sales, private memory and working set, open handles\n"
    "(descriptors on Linux), threads, free TLS indexes (Windows) and the time\n"
    "of a sale over the last K.\n"
    "\n"
    "Options (\"--opt V\" or \"--opt=V\"):\n"
    "  --mode 0|3        host link: 0 plain TCP, 3 TLS 1.2 (default 0)\n"
    "  --sales N         sales to make (default 1000)\n"
    "  --every K         figures every K sales (default 100)\n"
    "  --faults-every F  one sale in F fails on purpose; 0: none (default 100)\n"
    "  --warmup W        memory growth counts from after sale W (default 50)\n"
    "  --tillora         sell through tillora's core and tillface\n"
    "  --kit DIR         folder of the built libraries (default: this build's kit)\n"
    "  --config DIR      sample configuration (default: the source tree's config/)\n"
    "  --tls DIR         the host's server.pem and server.key (default: the test\n"
    "                    certificates of the source tree)\n"
    "  --pinpadsim P     PIN pad simulator; --hostsim P: host simulator (native\n"
    "                    programs; default: this build's or the native build's)\n"
    "  --work DIR        folder for the till's and the kit's files, kept at the\n"
    "                    end (default: a new temporary folder, removed)\n"
    "  --help            this text\n"
    "\n"
    "Under wine the pad needs COM ports of the run's own: start it through\n"
    "tools/soak/wine-soak.sh.\n"
    "\n"
    "Exit status 0 when every sale went as planned, the private memory (in a\n"
    "build with AddressSanitizer: its heap in use) grew by less than 1 KB a sale\n"
    "after the warm-up, handles and threads did not grow after it and no TLS\n"
    "index was lost; 1 otherwise; 2 for a bad command line.\n";

// A count of at least `low`; `why` when the value is not one or `good`
// refuses it.
simcommon::Option CountOption(const std::string& name, long low, int* out, const char* why,
                              bool (*good)(long) = nullptr) {
  return {name, false, [low, out, why, good](const char* v) {
            long n = 0;
            // The value is parsed with low and 100000000 as its limits, which keeps it within int.
            // The empty string returned on success marks the value as accepted; otherwise the why
            // text is returned.
            if (!simcommon::ParseDecimal(v, low, 100000000, &n) || (good != nullptr && !good(n)))
              return std::string(why);
            *out = static_cast<int>(n);
            return std::string();
          }};
}

// Tries up to 100 random names under the temporary directory. create_directory returns false for a
// name that already exists, so a clash just moves on to the next attempt; an empty string means
// every attempt failed.
std::string NewWorkFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p = base / ("veksoak-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p, ec)) return p.string();
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  soak::Options o;
  // Defaults come from build-time macros and are replaced by the options below when those are
  // given.
  o.kit = VEK_SOAK_KIT;
  o.config = VEK_SOAK_CONFIG;
  o.tls = VEK_SOAK_TLS;
  o.pinpadsim = VEK_SOAK_PINPADSIM;
  o.hostsim = VEK_SOAK_HOSTSIM;
  bool tillora = false;
  const std::vector<simcommon::Option> options = {
      CountOption("--mode", 0, &o.mode, "--mode is 0 or 3", [](long n) { return n == 0 || n == 3; }),
      CountOption("--sales", 1, &o.sales, "bad --sales"),
      CountOption("--every", 1, &o.every, "bad --every"),
      CountOption("--faults-every", 0, &o.fault_every, "bad --faults-every", [](long n) { return n != 1; }),
      CountOption("--warmup", 1, &o.warmup, "bad --warmup"),
      simcommon::FlagOption("--tillora", &tillora),
      simcommon::TextOption("--kit", &o.kit),
      simcommon::TextOption("--config", &o.config),
      simcommon::TextOption("--tls", &o.tls),
      simcommon::TextOption("--pinpadsim", &o.pinpadsim),
      simcommon::TextOption("--hostsim", &o.hostsim),
      simcommon::TextOption("--work", &o.work),
  };
  const simcommon::Console console("soak");
  // A result of 0 or more is returned straight away as the exit status; only a negative one lets
  // the run go on.
  const int parsed = simcommon::ReadCommandLine(argc, argv, options, kHelp, console, [] { return std::string(); });
  if (parsed >= 0) return parsed;
  if (tillora) o.route = soak::Route::kTillora;
  // A work folder named on the command line is kept at the end.
  const bool keep = !o.work.empty();
  if (o.work.empty()) o.work = NewWorkFolder();
  // A named folder also goes through CreateDirectories, so one that does not exist yet is created.
  if (o.work.empty() || !platform::CreateDirectories(o.work)) return console.Usage("cannot make a work folder");

  std::printf("soak: %d sales %s, mode %d (%s), a planned failure every %d, work folder %s\n", o.sales,
              o.route == soak::Route::kTillora ? "through tillora and tillface" : "through AllinOne", o.mode,
              o.mode == 3 ? "TLS" : "plain TCP", o.fault_every, o.work.c_str());
  // Flushed so that this header line is out before Run starts the simulators, even when stdout is
  // a pipe.
  std::fflush(stdout);
  // Each sample is printed and flushed as it is taken, so progress shows during a long run.
  soak::Result r = soak::Run(o, [](const soak::Sample& s) {
    std::printf("%s\n", soak::FormatSample(s).c_str());
    std::fflush(stdout);
  });

  int status = 0;
  if (!r.error.empty()) {
    std::printf("stopped: %s\n", r.error.c_str());
    status = 1;
  }
  std::printf("approved %d of %d; planned good %d, approved %d; planned failures %d, failed %d (", r.approved, r.sales,
              r.good_planned, r.good_approved, r.faults_planned, r.faults_failed);
  // sep starts empty so the first fault code gets no comma; each distinct code is listed with how
  // often it came back.
  const char* sep = "";
  for (const auto& [code, count] : r.fault_codes) {
    std::printf("%s%s x%d", sep, code.c_str(), count);
    sep = ", ";
  }
  std::printf(")\n");
  for (const std::string& w : r.wrong) std::printf("  went otherwise: %s\n", w.c_str());
  // A planned-good sale must be approved and a planned failure must fail; any mismatch fails the
  // run.
  if (r.good_approved != r.good_planned || r.faults_failed != r.faults_planned) status = 1;
  // With --warmup not below --sales, warmup_sale equals the sale count, no sale follows it, and
  // the growth checks are skipped.
  if (r.SalesAfterWarmup() > 0) {
    std::printf("%s\n", soak::FormatGrowth(r).c_str());
    // MemoryGrowthPerSale uses the sanitizer heap when the build has one and private memory
    // otherwise; 1024 bytes a sale is the limit.
    if (r.MemoryGrowthPerSale() >= 1024) {
      std::printf("%s grew by 1 KB a sale or more\n", r.MemoryGrowthName());
      status = 1;
    }
    // Any rise over the warm-up reading counts, with no tolerance.
    if (r.last.process.open_handles > r.baseline.process.open_handles ||
        r.last.process.threads > r.baseline.process.threads) {
      std::printf("handles or threads left behind\n");
      status = 1;
    }
  }
  int tls_first = r.first.process.free_tls_indexes;
  int tls_last = r.last.process.free_tls_indexes;
  // A negative count means no TLS figure is available, so the check runs only where it is known.
  // It compares against the first sale rather than the warm-up, and any change fails the run.
  if (tls_first >= 0) {
    std::printf("free TLS indexes: %d after the first sale, %d at the end\n", tls_first, tls_last);
    if (tls_last != tls_first) status = 1;
  }
  // A folder named with --work is kept. A temporary one is removed, and errors from the removal
  // are ignored through ec.
  if (!keep) {
    std::error_code ec;
    std::filesystem::remove_all(o.work, ec);
  }
  return status;
}
