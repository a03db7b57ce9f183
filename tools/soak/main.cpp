// soak: many sales in one process on the simulators, with the process's
// figures every so many sales. See soak.h and --help.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "soak.h"

namespace {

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
    "Options (\"--opt V\"):\n"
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

int Usage(const std::string& why) {
  std::fprintf(stderr, "soak: %s\nTry --help.\n", why.c_str());
  return 2;
}

bool ParseCount(const char* text, int low, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > 100000000) return false;
  *out = static_cast<int>(v);
  return true;
}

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
  o.kit = VEK_SOAK_KIT;
  o.config = VEK_SOAK_CONFIG;
  o.tls = VEK_SOAK_TLS;
  o.pinpadsim = VEK_SOAK_PINPADSIM;
  o.hostsim = VEK_SOAK_HOSTSIM;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--tillora") {
      o.route = soak::Route::kTillora;
      continue;
    }
    if (i + 1 >= argc) return Usage("unknown option or missing value: " + a);
    const char* v = argv[++i];
    if (a == "--mode") {
      if (!ParseCount(v, 0, &o.mode) || (o.mode != 0 && o.mode != 3)) return Usage("--mode is 0 or 3");
    } else if (a == "--sales") {
      if (!ParseCount(v, 1, &o.sales)) return Usage("bad --sales");
    } else if (a == "--every") {
      if (!ParseCount(v, 1, &o.every)) return Usage("bad --every");
    } else if (a == "--faults-every") {
      if (!ParseCount(v, 0, &o.fault_every) || o.fault_every == 1) return Usage("bad --faults-every");
    } else if (a == "--warmup") {
      if (!ParseCount(v, 1, &o.warmup)) return Usage("bad --warmup");
    } else if (a == "--kit") {
      o.kit = v;
    } else if (a == "--config") {
      o.config = v;
    } else if (a == "--tls") {
      o.tls = v;
    } else if (a == "--pinpadsim") {
      o.pinpadsim = v;
    } else if (a == "--hostsim") {
      o.hostsim = v;
    } else if (a == "--work") {
      o.work = v;
      keep = true;
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (o.work.empty()) o.work = NewWorkFolder();
  if (o.work.empty() || !platform::CreateDirectories(o.work)) return Usage("cannot make a work folder");

  std::printf("soak: %d sales %s, mode %d (%s), a planned failure every %d, work folder %s\n", o.sales,
              o.route == soak::Route::kTillora ? "through tillora and tillface" : "through AllinOne", o.mode,
              o.mode == 3 ? "TLS" : "plain TCP", o.fault_every, o.work.c_str());
  std::fflush(stdout);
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
  const char* sep = "";
  for (const auto& [code, count] : r.fault_codes) {
    std::printf("%s%s x%d", sep, code.c_str(), count);
    sep = ", ";
  }
  std::printf(")\n");
  for (const std::string& w : r.wrong) std::printf("  went otherwise: %s\n", w.c_str());
  if (r.good_approved != r.good_planned || r.faults_failed != r.faults_planned) status = 1;
  if (r.SalesAfterWarmup() > 0) {
    std::printf("%s\n", soak::FormatGrowth(r).c_str());
    if (r.MemoryGrowthPerSale() >= 1024) {
      std::printf("%s grew by 1 KB a sale or more\n", r.MemoryGrowthName());
      status = 1;
    }
    if (r.last.process.open_handles > r.baseline.process.open_handles ||
        r.last.process.threads > r.baseline.process.threads) {
      std::printf("handles or threads left behind\n");
      status = 1;
    }
  }
  int tls_first = r.first.process.free_tls_indexes;
  int tls_last = r.last.process.free_tls_indexes;
  if (tls_first >= 0) {
    std::printf("free TLS indexes: %d after the first sale, %d at the end\n", tls_first, tls_last);
    if (tls_last != tls_first) status = 1;
  }
  if (!keep) {
    std::error_code ec;
    std::filesystem::remove_all(o.work, ec);
  }
  return status;
}
