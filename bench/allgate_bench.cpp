// One approved sale through AllinOne with the PIN pad and host simulators
// answering at once: allgate loads the engine, the engine the host link,
// on every call, as at a till.
#include <signal.h>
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

#include <allgate.h>

#include "records/bank_records.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "sim_util.h"

namespace {

using benchutil::Read;
using benchutil::Spawn;
using benchutil::Stop;
using benchutil::WaitFor;
using benchutil::Write;

}  // namespace

int main() {
  // mkdtemp rewrites the X characters in place, so the template must be a writable array.
  char tmpl[] = "/tmp/vekbench-allgate-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::copy_file(VEK_ALLGATE_FILE, dir + "/liballgate.so");
  std::filesystem::copy_file(VEK_CARVEX_FILE, dir + "/libcarvex.so");
  std::filesystem::copy_file(VEK_HOSTLINK_FILE, dir + "/libhostlink.so");
  for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini"}) {
    std::filesystem::copy_file(std::string(VEK_CONFIG_DIR) + "/" + f, dir + "/" + f);
  }
  // Automatic settlement and sign-on off: every call is the sale alone.
  Write(dir + "/pos.ini",
        "[TERMINF]\r\nPrintReportType=2\r\nPIN_COM=1\r\nPIN_BAND=0\r\nPIN_XOR=0\r\nTERM_ID=12345678\r\n"
        "MCHT_ID=898000000000001\r\nPACK_TYPE=4\r\nprintMode=0\r\nCOMM_TIMEOUT_FIRST=60\r\n"
        "COMM_TIMEOUT_OTHER=15\r\nLOG_LEVEL=3\r\nDLOG_LEVEL=3\r\nautologin=0\r\n");
  std::filesystem::create_directory(dir + "/host");
  // The host simulator writes its listening port to port.txt in its own subfolder; the pad
  // simulator, on COM1 in the scratch folder, writes ready once it listens.
  pid_t host = Spawn(dir + "/host", {VEK_HOSTSIM, "--port-file", "port.txt", "--do", "echo", "--quiet"});
  pid_t pad = Spawn(dir, {VEK_PINPADSIM, "--link", "COM1", "--port-file", "ready", "--do",
                          "host 6000000000 0200 3020; ack 00", "--quiet"});
  int status = 1;
  void* lib = nullptr;
  // comm.ini needs the host's port, so both it and the library wait until both files hold
  // something; if either is still empty after WaitFor's five seconds, lib stays null and set-up
  // fails.
  if (WaitFor(dir + "/host/port.txt") && WaitFor(dir + "/ready")) {
    // atoi keeps only the leading number: a port file holding "40123\n" gives SERVER_PORT=40123.
    Write(dir + "/comm.ini", "[CONF4]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" +
                                 std::to_string(std::atoi(Read(dir + "/host/port.txt").c_str())) +
                                 "\r\nSPARE_IPPORT=\r\nTIMEOUT=5\r\n");
    lib = platform::OpenLibrary(dir + "/liballgate.so");
  }
  auto allinone = lib != nullptr ? reinterpret_cast<AllinOneFn>(platform::FindSymbol(lib, "AllinOne")) : nullptr;
  if (allinone == nullptr) {
    std::fprintf(stderr, "cannot set up the till\n");
  } else {
    records::BankRequest q;
    // Spaces go in first, so fields left unset are blank text rather than zero bytes.
    std::memset(&q, ' ', sizeof q);
    std::memcpy(q.trans, "000", 3);
    std::memcpy(q.amount, "000000012345", 12);
    std::vector<double> ms;
    status = 0;
    // The first response code other than 00 sets status to 1, ends the loop and suppresses the
    // timing line.
    for (int i = 0; i < 60 && status == 0; ++i) {
      records::BankResponse r;
      int64_t start = platform::SystemClock()->MonotonicMs();
      allinone(reinterpret_cast<const char*>(&q), reinterpret_cast<char*>(&r));
      ms.push_back(static_cast<double>(platform::SystemClock()->MonotonicMs() - start));
      if (std::memcmp(r.resp_code, "00", 2) != 0) {
        // %.2s is used because the code bytes carry no NUL.
        std::fprintf(stderr, "sale %d answered %.2s\n", i, r.resp_code);
        status = 1;
      }
    }
    if (status == 0) {
      std::sort(ms.begin(), ms.end());
      // With 60 sorted samples the median is ms[30], the upper of the two middle values.
      std::printf("approved sale through AllinOne: median %.1f ms, min %.1f ms, max %.1f ms (%zu sales)\n",
                  ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    }
  }
  // This runs on both paths: the library is closed first, then each simulator is sent SIGTERM and
  // reaped, then the folder is removed.
  platform::CloseLibrary(lib);
  Stop(pad);
  Stop(host);
  std::filesystem::remove_all(dir);
  return status;
}
