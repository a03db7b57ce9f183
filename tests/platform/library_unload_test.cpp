// The kit's libraries, loaded and freed again and again as a till does for
// every sale, give back the thread-local-storage indexes, handles and
// memory that each load took; and a process that ends with them loaded
// ends cleanly. On Windows every DLL carries its own C++ runtime (and
// hostlink its own OpenSSL); a lost TLS index per load ends the till's
// process after about a thousand sales.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <allgate.h>
#include <gtest/gtest.h>

#include "hostlink/comm_to_srv.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_stats.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using testutil::HostFrame;
using testutil::ReadFile;
using testutil::WriteFile;

// Loads before the first reading take the process's own first-time costs
// (the loader's tables, the socket layer, heap growth).
constexpr int kWarmUpLoads = 5;
constexpr int kLoads = 100;
constexpr int64_t kMaxBytesPerLoad = 1024;

// Bytes in use on every heap of the process: what a leak keeps. The memory
// counters also move with committed-but-free heap pages and with resident
// pages, in steps of a megabyte that a hundred loads cannot average out.
int64_t HeapBytesInUse() {
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  int64_t total = 0;
  for (DWORD i = 0; i < n && i < heaps.size(); ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY e;
    e.lpData = nullptr;
    while (HeapWalk(heaps[i], &e)) {
      if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += e.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

// What one load does with the library before it is freed; "" when it went
// as expected, otherwise what went wrong.
using Work = std::function<std::string(void* lib)>;

struct Case {
  const char* what;
  const char* file;  // in the kit folder
  Work work;
};

// One host exchange: `frame` to the host, the reply's length back.
int Exchange(void* lib, const std::string& frame) {
  auto call = reinterpret_cast<CommToSrvFn>(platform::FindSymbol(lib, "HLP_CommToSrv"));
  if (call == nullptr) return -100;
  std::vector<unsigned char> buf(4096, 0);
  std::memcpy(buf.data(), frame.data(), frame.size());
  return call(1, "123456789012345", "12345678", buf.data(), static_cast<int>(frame.size()));
}

// A request with a transaction code that no transtype.ini knows: allgate
// loads the engine, refuses the code and frees the engine again.
std::string UnknownCodeCall(void* lib, const char* entry) {
  auto call = reinterpret_cast<AllinOneFn>(platform::FindSymbol(lib, entry));
  if (call == nullptr) return std::string("no ") + entry;
  std::string request(110, ' ');
  request.replace(16, 3, "zzz");
  request.replace(19, 12, "000000012345");
  std::string response(172, '\0');
  call(request.data(), response.data());
  if (response.compare(0, 2, "ER") != 0) return "response code " + response.substr(0, 2);
  return "";
}

class LibraryUnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The libraries side by side in a folder of their own, as a till
    // installs them; their logs and comm.ini go there too.
    const char* const files[][2] = {{VEK_CARVEX_FILE, VEK_CARVEX_NAME},
                                    {VEK_HOSTLINK_FILE, VEK_HOSTLINK_NAME},
                                    {VEK_ALLGATE_FILE, VEK_ALLGATE_NAME},
                                    {VEK_TILLFACE_FILE, VEK_TILLFACE_NAME}};
    for (const auto& f : files) WriteFile(kit_.File(f[1]), ReadFile(f[0]));
  }
  void TearDown() override { host_.Stop(); }

  // A TLS host that echoes the authentication message and answers the
  // transaction message, on every connection; comm.ini points at it.
  bool StartTlsHost() {
    std::string dir = kit_.File("host");
    platform::CreateDirectories(dir);
    WriteFile(platform::JoinPath(dir, "script.txt"), "echo | reply-body 5452414e534f4b\n");
    std::string tls = VEK_TLS_DATA_DIR;
    if (!host_.Start(VEK_HOSTSIM,
                     {"--port-file", "port.txt", "--script", "script.txt", "--idle-exit", "20", "--quiet", "--tls",
                      "--cert", tls + "/server.pem", "--key", tls + "/server.key"},
                     dir)) {
      return false;
    }
    int port = testutil::WaitForNumberFile(platform::JoinPath(dir, "port.txt"), 10000);
    if (port <= 0) return false;
    WriteFile(kit_.File("comm.ini"), "[CONF1]\r\nCOMM_MODE=3\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" +
                                         std::to_string(port) + "\r\nSPARE_IPPORT=\r\nTIMEOUT=5\r\n");
    return true;
  }

  // Loads the library, does `work` and frees it again, `times` times.
  void Cycle(const Case& c, int times) {
    std::string path = kit_.File(c.file);
    for (int i = 0; i < times; ++i) {
      void* lib = platform::OpenLibrary(path);
      ASSERT_NE(lib, nullptr) << path;
      std::string failure = c.work ? c.work(lib) : "";
      platform::CloseLibrary(lib);
      ASSERT_EQ(failure, "") << c.what << ", load " << i;
    }
  }

  void ExpectEverythingBack(const Case& c) {
    SCOPED_TRACE(c.what);
    Cycle(c, kWarmUpLoads);
    if (HasFatalFailure()) return;
    platform::ProcessStats before = platform::ReadProcessStats();
    int64_t heap_before = HeapBytesInUse();
    Cycle(c, kLoads);
    if (HasFatalFailure()) return;
    int64_t heap_after = HeapBytesInUse();
    platform::ProcessStats after = platform::ReadProcessStats();
    // A library whose unloading writes into freed memory breaks the heap's
    // own records long before a crash shows it.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << "the process heap is corrupted";
    EXPECT_EQ(after.free_tls_indexes, before.free_tls_indexes);
    EXPECT_EQ(after.open_handles, before.open_handles);
    int64_t per_load = (heap_after - heap_before) / kLoads;
    EXPECT_LT(per_load, kMaxBytesPerLoad) << "heap in use " << heap_before << " -> " << heap_after << " (private bytes "
                                          << before.private_bytes << " -> " << after.private_bytes << ")";
  }

  testutil::ScopedTempDir kit_;
  testkit::Process host_;
};

TEST_F(LibraryUnloadTest, EveryLibraryGivesBackWhatALoadTook) {
  const Case cases[] = {
      {"carvex, loaded and freed", VEK_CARVEX_NAME, nullptr},
      {"allgate, a call that loads and frees the engine", VEK_ALLGATE_NAME,
       [](void* lib) { return UnknownCodeCall(lib, "AllinOne"); }},
      {"tillface, a call through allgate and the engine", VEK_TILLFACE_NAME,
       [](void* lib) { return UnknownCodeCall(lib, "bankall"); }},
  };
  for (const Case& c : cases) ExpectEverythingBack(c);
}

TEST_F(LibraryUnloadTest, HostLinkGivesBackItsTlsConnection) {
  if (std::string(VEK_HOSTSIM).empty()) GTEST_SKIP() << "no host simulator for this build";
  ASSERT_TRUE(StartTlsHost());
  const std::string auth = HostFrame("     " + std::string(40, 'A'));
  const Case cases[] = {
      {"authentication and transaction message", VEK_HOSTLINK_NAME,
       [&](void* lib) -> std::string {
         if (int r = Exchange(lib, auth); r != 42) return "authentication " + std::to_string(r);
         if (int r = Exchange(lib, HostFrame("transaction")); r != 9) return "transaction " + std::to_string(r);
         return "";
       }},
      {"freed with the connection still open", VEK_HOSTLINK_NAME,
       [&](void* lib) -> std::string {
         int r = Exchange(lib, auth);
         return r == 42 ? "" : "authentication " + std::to_string(r);
       }},
  };
  for (const Case& c : cases) ExpectEverythingBack(c);
}

// A till may close with the libraries still loaded: the process ends
// cleanly, without the unload work (other threads may be gone with a lock
// taken).
TEST_F(LibraryUnloadTest, ProcessEndsWithTheLibrariesLoaded) {
  testutil::ScopedCwd cwd(kit_.path());
  for (const char* file : {VEK_CARVEX_NAME, VEK_HOSTLINK_NAME, VEK_ALLGATE_NAME, VEK_TILLFACE_NAME}) {
    WriteFile("exit_loaded.txt", kit_.File(file) + "\n");
    int code = -1;
    ASSERT_TRUE(platform::RunAndWait(VEKFIX_EXIT_LOADED_FILE, &code));
    EXPECT_EQ(code, 0) << file;
  }
}

TEST_F(LibraryUnloadTest, ProcessEndsWithATlsConnectionOpen) {
  if (std::string(VEK_HOSTSIM).empty()) GTEST_SKIP() << "no host simulator for this build";
  ASSERT_TRUE(StartTlsHost());
  testutil::ScopedCwd cwd(kit_.path());
  WriteFile("exit_loaded.txt", kit_.File(VEK_HOSTLINK_NAME) + "\nauth\n");
  int code = -1;
  ASSERT_TRUE(platform::RunAndWait(VEKFIX_EXIT_LOADED_FILE, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace
