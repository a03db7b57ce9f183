#include "soak.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <allgate.h>

#include "records/bank_records.h"
#include "build_config.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "ports.h"
#include "testkit.h"
#include "tillora/app.h"
#include "tillora/bank_library.h"
#include "tillora/headless/headless_screen.h"
#include "tillface/tillface.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime answers this (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace soak {

namespace {

constexpr int kWrongKept = 10;
// A run whose sales keep going wrong has lost its pad or host: each sale
// would only wait out the engine's time limits.
constexpr int kWrongInARow = 5;
// The host's reply limit (comm.ini TIMEOUT, seconds): what a silent host
// costs, kept small. The engine's limit for the pad's later frames
// (COMM_TIMEOUT_OTHER, 15 s at the least) bounds the link test after a pad
// hang-up; under wine that test waits it out.
constexpr int kHostTimeoutS = 2;
constexpr int kPadTimeoutS = 15;
// How long the hung-up pad stays away.
constexpr int kHangupMs = 300;
// The simulators end by themselves this long after the last sale (on
// Windows nothing else stops them).
constexpr const char* kIdleExitS = "30";

using testkit::CopyFile;
using testkit::ReadFile;
using testkit::Today;
using testkit::WaitForFile;
using testkit::WriteFile;

std::string Digits(long long value, int width) {
  char s[32];
  std::snprintf(s, sizeof s, "%0*lld", width, value);
  return s;
}

using testkit::ScopedCwd;

// The pad's script line for a sale. In mode 3 the pad first sends an
// authentication message (five blanks where the TPDU goes), which opens the
// TLS connection the transaction message then travels over.
std::string PadLine(int mode, Fault fault) {
  std::string auth = mode == 3 ? "host 2020202020 0800 0000; " : "";
  if (fault == Fault::kPadHangup) {
    // The host-bound message goes out, then the pad is gone: the engine
    // cannot hand it the host's reply.
    return auth + "send 6000000000 0200 3020; hangup " + std::to_string(kHangupMs);
  }
  return auth + "host 6000000000 0200 3020; ack 00";
}

// The host's script line for the connection of a sale: every sale makes
// exactly one (the engine loads the host link once per call, and in mode 3
// the transaction message follows the authentication on its connection).
std::string HostLine(int mode, Fault fault) {
  const char* last = fault == Fault::kHostSilent ? "silent" : "echo";
  return mode == 3 ? std::string("echo | ") + last : std::string(last);
}

// tillface, loaded once as tillora links it, as the core's bank library.
class TillfaceBank : public tillora::BankLibrary {
 public:
  TillfaceBank(BankallFn bankall, BanktransFn banktrans) : bankall_(bankall), banktrans_(banktrans) {}
  int Banktrans(const char* dir, unsigned char* block) override { return banktrans_(dir, block); }
  int Bankall(const char* request, char* response) override { return bankall_(request, response); }

 private:
  BankallFn bankall_;
  BanktransFn banktrans_;
};

// What came back for a sale.
struct Answer {
  std::string code;      // two characters
  std::string amount;    // twelve digits
  bool echo_ok = false;  // the caller's check value (lrc, tail) came back
};

class Runner {
 public:
  Runner(const Options& o, const std::function<void(const Sample&)>& on_sample)
      : o_(o),
        on_sample_(on_sample),
        kit_(platform::JoinPath(o.work, "kit")),
        till_(platform::JoinPath(o.work, "till")) {}

  ~Runner() {
    if (app_ != nullptr) app_->OnDestroy();
    app_.reset();
    bank_.reset();
    pad_.Stop();
    host_.Stop();
    platform::CloseLibrary(library_);
  }

  Result Go() {
    if (!SetUp()) return std::move(r_);
    r_.samples.reserve(static_cast<size_t>(o_.sales / std::max(o_.every, 1) + 2));
    times_.reserve(static_cast<size_t>(std::max(o_.every, 1)));
    int wrong_in_a_row = 0;
    for (int n = 1; n <= o_.sales; ++n) {
      Fault fault = PlannedFault(o_, n);
      std::string ready = platform::JoinPath(kit_, "pad-ready");
      if (fault == Fault::kPadHangup) platform::RemoveFile(ready);
      std::string amount = Digits(100 + n, 12);
      std::string echo = Digits(n % 1000, 3);
      int64_t start = platform::SystemClock()->MonotonicMs();
      Answer a = o_.route == Route::kAllinOne ? SaleThroughAllinOne(amount, echo) : SaleThroughTillora(amount, echo);
      times_.push_back(static_cast<int>(platform::SystemClock()->MonotonicMs() - start));
      ++r_.sales;
      // The next sale needs the pad back behind its port.
      if (fault == Fault::kPadHangup && !WaitForFile(ready, 20000)) {
        r_.error = "the pad did not come back after its hang-up in sale " + std::to_string(n);
        break;
      }
      bool as_planned = Judge(n, fault, amount, a);
      wrong_in_a_row = as_planned ? 0 : wrong_in_a_row + 1;
      if (n == 1) r_.first = Read();
      if (n == std::min(o_.warmup, o_.sales)) {
        r_.baseline = Read();
        r_.warmup_sale = n;
      }
      if (n % std::max(o_.every, 1) == 0 || n == o_.sales) TakeSample();
      if (wrong_in_a_row >= kWrongInARow) {
        r_.error = std::to_string(kWrongInARow) + " sales in a row went wrong; stopped after sale " + std::to_string(n);
        break;
      }
    }
    r_.last = Read();
    return std::move(r_);
  }

 private:
  bool Fail(const std::string& why) {
    r_.error = why;
    return false;
  }

  bool SetUp() {
    if (!platform::CreateDirectories(kit_) || !platform::CreateDirectories(till_) ||
        !platform::CreateDirectories(platform::JoinPath(kit_, "host")) ||
        !platform::CreateDirectories(platform::JoinPath(kit_, "receiptfmt"))) {
      return Fail("cannot make the folders under " + o_.work);
    }
    {
      ScopedCwd in_kit(kit_);
      std::string why_not;
      if (!in_kit.ok()) return Fail("cannot enter " + kit_);
      if (!testkit::PreparePorts(kit_, &why_not)) {
        r_.skipped = true;
        return Fail(why_not);
      }
    }
    std::vector<std::string> libraries = {"allgate", "carvex", "hostlink"};
    if (o_.route == Route::kTillora) libraries.push_back("tillface");
    for (const std::string& l : libraries) {
      std::string name = VEK_SHLIB_PREFIX + l + VEK_SHLIB_SUFFIX;
      if (!CopyFile(platform::JoinPath(o_.kit, name), platform::JoinPath(kit_, name))) {
        return Fail("cannot copy " + name + " from " + o_.kit);
      }
    }
    for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini", "receiptfmt/receipt_emv.fmt"}) {
      if (!CopyFile(platform::JoinPath(o_.config, f), platform::JoinPath(kit_, f))) {
        return Fail(std::string("cannot copy ") + f + " from " + o_.config);
      }
    }
    if (!WriteFile(platform::JoinPath(kit_, "pos.ini"), PosIni())) return Fail("cannot write pos.ini");
    if (o_.route == Route::kTillora &&
        !WriteFile(platform::JoinPath(kit_, "TransConfig.ini"), "[消费]\r\nTransType=000\r\n")) {
      return Fail("cannot write TransConfig.ini");
    }
    if (!StartHost() || !StartPad()) return false;
    return o_.route == Route::kAllinOne ? LoadAllgate() : StartTillora();
  }

  std::string PosIni() const {
    bool tillora = o_.route == Route::kTillora;
    std::string text =
        "[TERMINF]\r\n"
        "PrintReportType=" +
        std::string(tillora ? "1" : "2") +
        "\r\n"
        "PIN_COM=1\r\nPIN_BAND=0\r\nPIN_XOR=0\r\n"
        "TERM_ID=12345678\r\nMCHT_ID=898000000000001\r\nMCHT_NAME=SOAK\r\n"
        "PACK_TYPE=4\r\nTPDU=6000030000\r\n"
        "printMode=0\r\nrdxPrintMode=" +
        std::string(tillora ? "1" : "0") +
        "\r\n"
        "COMM_TIMEOUT_FIRST=60\r\nCOMM_TIMEOUT_OTHER=" +
        std::to_string(kPadTimeoutS) +
        "\r\n"
        "HintBox=0\r\nLOG_LEVEL=3\r\nDLOG_LEVEL=3\r\n"
        "autologin=0\r\nLoginDate=" +
        Today() + "\r\ngbIssignon=1\r\nSettleDate=" + Today() + "\r\n";
    if (tillora) text += "giRunMode=2\r\ngiCloseMode=2\r\ngiPauseTime=0\r\nRefundMaxAmt=0\r\ngsaOper=001\r\n";
    return text + "[TILL]\r\ngsaOper=001\r\n";
  }

  bool StartHost() {
    std::string dir = platform::JoinPath(kit_, "host");
    std::string script;
    for (int n = 1; n <= o_.sales; ++n) script += HostLine(o_.mode, PlannedFault(o_, n)) + "\n";
    if (!WriteFile(platform::JoinPath(dir, "host-script.txt"), script)) return Fail("cannot write the host's script");
    std::vector<std::string> args = {"--port-file",  "port.txt",    "--script", "host-script.txt", "--log",
                                     "requests.log", "--idle-exit", kIdleExitS, "--quiet"};
    if (o_.mode == 3) {
      args.insert(args.end(), {"--tls", "--cert", o_.tls + "/server.pem", "--key", o_.tls + "/server.key"});
    }
    if (!host_.Start(o_.hostsim, args, dir)) return Fail("cannot start " + o_.hostsim);
    std::string port_file = platform::JoinPath(dir, "port.txt");
    if (!WaitForFile(port_file, 10000)) return Fail("the host simulator did not start");
    int port = std::atoi(ReadFile(port_file).c_str());
    std::string comm = "[CONF4]\r\nCOMM_MODE=" + std::to_string(o_.mode) +
                       "\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" + std::to_string(port) +
                       "\r\nSPARE_IPPORT=\r\nTIMEOUT=" + std::to_string(kHostTimeoutS) + "\r\n";
    if (!WriteFile(platform::JoinPath(kit_, "comm.ini"), comm)) return Fail("cannot write comm.ini");
    return true;
  }

  bool StartPad() {
    std::string script;
    for (int n = 1; n <= o_.sales; ++n) script += PadLine(o_.mode, PlannedFault(o_, n)) + "\n";
    if (!WriteFile(platform::JoinPath(kit_, "pad-script.txt"), script)) return Fail("cannot write the pad's script");
    std::vector<std::string> args = {
        "--link",  testkit::PadLink(1), "--port-file", "pad-ready",   "--script", "pad-script.txt", "--log",
        "pad.log", "--reply-timeout",   "30",          "--idle-exit", kIdleExitS, "--quiet"};
    if (!pad_.Start(o_.pinpadsim, args, kit_)) return Fail("cannot start " + o_.pinpadsim);
    if (!WaitForFile(platform::JoinPath(kit_, "pad-ready"), 10000)) return Fail("the PIN pad simulator did not start");
    return true;
  }

  // The till: allgate loaded once, AllinOne found once.
  bool LoadAllgate() {
    std::string path = platform::JoinPath(kit_, VEK_SHLIB_PREFIX "allgate" VEK_SHLIB_SUFFIX);
    library_ = platform::OpenLibrary(path);
    if (library_ == nullptr) return Fail("cannot load " + path);
    allinone_ = reinterpret_cast<AllinOneFn>(platform::FindSymbol(library_, "AllinOne"));
    if (allinone_ == nullptr) return Fail("no AllinOne in " + path);
    return true;
  }

  // tillora as it runs all day: tillface loaded with the program, the
  // window created once and hidden between the till's requests.
  bool StartTillora() {
    std::string path = platform::JoinPath(kit_, VEK_SHLIB_PREFIX "tillface" VEK_SHLIB_SUFFIX);
    library_ = platform::OpenLibrary(path);
    if (library_ == nullptr) return Fail("cannot load " + path);
    auto bankall = reinterpret_cast<BankallFn>(platform::FindSymbol(library_, "bankall"));
    auto banktrans = reinterpret_cast<BanktransFn>(platform::FindSymbol(library_, "banktrans"));
    if (bankall == nullptr || banktrans == nullptr) return Fail("no bankall or banktrans in " + path);
    bank_ = std::make_unique<TillfaceBank>(bankall, banktrans);
    app_ = std::make_unique<tillora::App>(&screen_, bank_.get(), kit_);
    app_->OnCreate();
    return true;
  }

  Answer SaleThroughAllinOne(const std::string& amount, const std::string& echo) {
    records::BankRequest q;
    std::memset(&q, ' ', sizeof q);
    std::memcpy(q.posid, "POS01   ", 8);
    std::memcpy(q.operid, "001     ", 8);
    std::memcpy(q.trans, "000", 3);
    std::memcpy(q.amount, amount.data(), 12);
    std::memcpy(q.lrc, echo.data(), 3);
    records::BankResponse resp;
    std::memset(&resp, ' ', sizeof resp);
    {
      ScopedCwd in_till(till_);
      allinone_(reinterpret_cast<const char*>(&q), reinterpret_cast<char*>(&resp));
    }
    Answer a;
    a.code.assign(resp.resp_code, 2);
    a.amount.assign(resp.amount, 12);
    a.echo_ok = std::memcmp(resp.lrc, q.lrc, 3) == 0;
    return a;
  }

  // The till writes the request and starts tillora, which brings the
  // hidden window back; a sale that fails leaves the window up until the
  // cashier gives up with Esc, which answers with the cancel response.
  Answer SaleThroughTillora(const std::string& amount, const std::string& echo) {
    ScopedCwd in_kit(kit_);
    WriteFile(platform::JoinPath(kit_, "request.txt"), "TILL00000000001OPER00000000001C" + amount + "      " + echo);
    screen_.hidden = false;
    if (app_->OnShow() && screen_.dispatch_pending) app_->OnDispatchTimer();
    if (!screen_.hidden && !screen_.close_requested) {
      app_->OnKeyPress(27, tillora::Control::kNumberEntry, screen_.number_entry);
    }
    // What the screen keeps is the driver's, not the kit's: cleared so that
    // it does not count as growth.
    screen_.status.clear();
    screen_.printed.clear();
    screen_.dialogs.clear();
    screen_.message_boxes.clear();
    std::string r = ReadFile(platform::JoinPath(kit_, "response.txt"));
    Answer a;
    if (r.size() != 124) {
      a.code = "response of " + std::to_string(r.size()) + " bytes";
      return a;
    }
    a.code = r.substr(0, 2);
    a.amount = r.substr(2, 12);
    a.echo_ok = r.substr(64, 3) == echo;
    return a;
  }

  // Counts the sale; false when it went otherwise than planned.
  bool Judge(int n, Fault fault, const std::string& amount, const Answer& a) {
    bool approved = a.code == "00";
    if (approved) ++r_.approved;
    bool as_planned;
    if (fault == Fault::kNone) {
      ++r_.good_planned;
      as_planned = approved && a.amount == amount && a.echo_ok;
      if (as_planned) ++r_.good_approved;
    } else {
      ++r_.faults_planned;
      ++r_.fault_codes[a.code];
      as_planned = !approved && a.echo_ok;
      if (as_planned) ++r_.faults_failed;
    }
    if (!as_planned && static_cast<int>(r_.wrong.size()) < kWrongKept) {
      r_.wrong.push_back("sale " + std::to_string(n) + " (" + FaultName(fault) + "): code " + a.code + ", amount " +
                         a.amount + " for " + amount + (a.echo_ok ? "" : ", check value not returned"));
    }
    return as_planned;
  }

  void TakeSample() {
    Sample s;
    s.sales = r_.sales;
    s.approved = r_.approved;
    s.reading = Read();
    std::vector<int> sorted = times_;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
      s.median_ms = sorted[sorted.size() / 2];
      long long total = 0;
      for (int t : sorted) total += t;
      s.mean_ms = static_cast<double>(total) / static_cast<double>(sorted.size());
    }
    times_.clear();
    r_.samples.push_back(s);
    if (on_sample_) on_sample_(s);
  }

  const Options& o_;
  const std::function<void(const Sample&)>& on_sample_;
  const std::string kit_;   // allgate's folder, which is also tillora's
  const std::string till_;  // the till's current folder
  Result r_;
  testkit::Process pad_;
  testkit::Process host_;
  void* library_ = nullptr;  // allgate (the till) or tillface (tillora)
  AllinOneFn allinone_ = nullptr;
  std::unique_ptr<TillfaceBank> bank_;
  tillora::HeadlessScreen screen_;
  std::unique_ptr<tillora::App> app_;
  std::vector<int> times_;  // ms of each sale since the last sample
};

}  // namespace

Fault PlannedFault(const Options& o, int sale) {
  if (o.fault_every <= 0 || sale % o.fault_every != o.fault_every / 2) return Fault::kNone;
  // The faults take turns: a silent host, then a pad that hangs up.
  return (sale / o.fault_every) % 2 == 0 ? Fault::kHostSilent : Fault::kPadHangup;
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone: return "good";
    case Fault::kHostSilent: return "silent host";
    case Fault::kPadHangup: return "pad hangs up";
  }
  return "?";
}

Reading Read() {
  Reading r;
  r.process = platform::ReadProcessStats();
#if defined(__SANITIZE_ADDRESS__)
  r.sanitizer_heap = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#endif
  return r;
}

int Result::SalesAfterWarmup() const { return sales - warmup_sale; }

namespace {

double PerSale(const Result& r, int64_t from, int64_t to) {
  int n = r.SalesAfterWarmup();
  return n > 0 ? static_cast<double>(to - from) / n : 0;
}

}  // namespace

double Result::PrivateGrowthPerSale() const {
  return PerSale(*this, baseline.process.private_bytes, last.process.private_bytes);
}

double Result::WorkingSetGrowthPerSale() const {
  return PerSale(*this, baseline.process.working_set, last.process.working_set);
}

double Result::SanitizerHeapGrowthPerSale() const {
  return PerSale(*this, baseline.sanitizer_heap, last.sanitizer_heap);
}

double Result::MemoryGrowthPerSale() const {
  return last.sanitizer_heap >= 0 ? SanitizerHeapGrowthPerSale() : PrivateGrowthPerSale();
}

const char* Result::MemoryGrowthName() const {
  return last.sanitizer_heap >= 0 ? "sanitizer heap in use" : "private memory";
}

Result Run(const Options& options, const std::function<void(const Sample&)>& on_sample) {
  Runner runner(options, on_sample);
  return runner.Go();
}

std::string FormatSample(const Sample& s) {
  const platform::ProcessStats& p = s.reading.process;
  char line[256];
  std::snprintf(line, sizeof line, "sales %5d  approved %5d | private %8.1f KB  working set %8.1f KB", s.sales,
                s.approved, static_cast<double>(p.private_bytes) / 1024.0, static_cast<double>(p.working_set) / 1024.0);
  std::string out = line;
  if (s.reading.sanitizer_heap >= 0) {
    std::snprintf(line, sizeof line, "  sanitizer heap %8.1f KB",
                  static_cast<double>(s.reading.sanitizer_heap) / 1024.0);
    out += line;
  }
  std::snprintf(line, sizeof line, " | handles %4d  threads %3d", p.open_handles, p.threads);
  out += line;
  if (p.free_tls_indexes >= 0) out += "  free TLS " + std::to_string(p.free_tls_indexes);
  std::snprintf(line, sizeof line, " | median %d ms (mean %.1f ms)", s.median_ms, s.mean_ms);
  return out + line;
}

std::string FormatGrowth(const Result& r) {
  char line[320];
  std::snprintf(line, sizeof line,
                "from sale %d to sale %d, per sale: private memory %+.0f bytes, working set %+.0f bytes", r.warmup_sale,
                r.sales, r.PrivateGrowthPerSale(), r.WorkingSetGrowthPerSale());
  std::string out = line;
  if (r.last.sanitizer_heap >= 0) {
    std::snprintf(line, sizeof line, ", sanitizer heap in use %+.0f bytes", r.SanitizerHeapGrowthPerSale());
    out += line;
  }
  std::snprintf(line, sizeof line, "; handles %d -> %d, threads %d -> %d", r.baseline.process.open_handles,
                r.last.process.open_handles, r.baseline.process.threads, r.last.process.threads);
  return out + line;
}

}  // namespace soak
