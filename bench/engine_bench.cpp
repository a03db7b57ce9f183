// One approved purchase through vek_bankpos with the PIN pad and host
// simulators answering at once, and the CPU the engine spends while the pad
// stays silent for ten seconds.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "carvex/bankpos.h"
#include "records/trans_record.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "sim_util.h"

namespace {

using benchutil::Read;
using benchutil::Spawn;
using benchutil::Stop;
using benchutil::WaitFor;
using benchutil::Write;

// Gives the user plus system CPU time of the whole process in ms: utime 1 s 200000 µs and stime 0
// s 50000 µs give 1000 + 250 = 1250.
double CpuMs() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Holds a scratch folder with the engine and host-link libraries, their configuration and both
// simulators; bankpos stays null whenever any step of set-up fails, and callers check it before
// selling.
struct Till {
  std::string dir;
  pid_t pad = -1, host = -1;
  void* lib = nullptr;
  BankPosFn bankpos = nullptr;

  explicit Till(const std::string& pad_script) {
    char tmpl[] = "/tmp/vekbench-engine-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::copy_file(VEK_CARVEX_FILE, dir + "/libcarvex.so");
    std::filesystem::copy_file(VEK_HOSTLINK_FILE, dir + "/libhostlink.so");
    Write(dir + "/pos.ini",
          "[TERMINF]\r\nPrintReportType=2\r\nPIN_COM=1\r\nPIN_BAND=0\r\nPIN_XOR=0\r\nTERM_ID=12345678\r\n"
          "MCHT_ID=898000000000001\r\nPACK_TYPE=4\r\nprintMode=0\r\nCOMM_TIMEOUT_FIRST=60\r\n"
          "COMM_TIMEOUT_OTHER=15\r\nLOG_LEVEL=3\r\nDLOG_LEVEL=3\r\n");
    // These files hold just enough for the one sale: transaction type 000, response code 00 and an
    // empty card-bank section.
    Write(dir + "/transtype.ini", "[TRANSTYPE]\r\n000=消费\r\n");
    Write(dir + "/rsp.ini", "[RETCODE]\r\n00=交易成功\r\n");
    Write(dir + "/cardbank.ini", "[CARDBANK]\r\n");
    std::filesystem::create_directory(dir + "/host");
    host = Spawn(dir + "/host", {VEK_HOSTSIM, "--port-file", "port.txt", "--do", "echo", "--quiet"});
    pad = Spawn(dir, {VEK_PINPADSIM, "--link", "COM1", "--port-file", "ready", "--do", pad_script, "--quiet"});
    // Returning early leaves lib and bankpos null; the destructor still stops whatever simulators
    // started and removes the folder.
    if (!WaitFor(dir + "/host/port.txt") || !WaitFor(dir + "/ready")) return;
    Write(dir + "/comm.ini", "[CONF4]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" +
                                 std::to_string(std::atoi(Read(dir + "/host/port.txt").c_str())) +
                                 "\r\nSPARE_IPPORT=\r\nTIMEOUT=5\r\n");
    // The current directory becomes the scratch folder before the library is opened, and stays
    // there for every later sale.
    if (chdir(dir.c_str()) != 0) return;
    lib = platform::OpenLibrary(dir + "/libcarvex.so");
    if (lib != nullptr) bankpos = reinterpret_cast<BankPosFn>(platform::FindSymbol(lib, "vek_bankpos"));
  }
  ~Till() {
    platform::CloseLibrary(lib);
    Stop(pad);
    Stop(host);
    std::filesystem::remove_all(dir);
  }
  // Zeroing the record first leaves each copied field NUL-terminated; the engine is called with a
  // null first argument, and its result is returned as is, with main treating anything but 0 as
  // failure.
  int Sale() {
    records::TransRecord r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.tratype, "000");
    std::strcpy(r.amount, "000000012345");
    return bankpos(nullptr, reinterpret_cast<char*>(&r));
  }
};

}  // namespace

int main() {
  {
    // Sixty timed sales run here; a non-zero result returns 1 at once, and the Till destructor
    // still cleans up.
    Till till("host 6000000000 0200 3020; ack 00");
    if (till.bankpos == nullptr) {
      std::fprintf(stderr, "cannot set up the till\n");
      return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
      int64_t start = platform::SystemClock()->MonotonicMs();
      int r = till.Sale();
      ms.push_back(static_cast<double>(platform::SystemClock()->MonotonicMs() - start));
      if (r != 0) {
        std::fprintf(stderr, "sale %d returned %d\n", i, r);
        return 1;
      }
    }
    // Sorting puts the median at ms[30] and the min and max at the ends.
    std::sort(ms.begin(), ms.end());
    std::printf("approved purchase through vek_bankpos: median %.1f ms, min %.1f ms, max %.1f ms (%zu sales)\n",
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
  }
  {
    // The pad takes ten seconds before its host message.
    Till till("wait 10000; host 6000000000 0200 3020; ack 00");
    if (till.bankpos == nullptr) return 1;
    // CPU is sampled around one sale; since the engine runs in this process, the difference is
    // what it spent through the pad's ten-second silence, and the sale's result is printed, not
    // checked.
    double cpu = CpuMs();
    int64_t start = platform::SystemClock()->MonotonicMs();
    int r = till.Sale();
    double wall = static_cast<double>(platform::SystemClock()->MonotonicMs() - start);
    std::printf("sale with a pad silent for 10 s: result %d, %.0f ms wall, %.1f ms CPU in the engine's process\n", r,
                wall, CpuMs() - cpu);
  }
  return 0;
}
