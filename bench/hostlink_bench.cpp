// A plain-TCP exchange through HLP_CommToSrv (300-byte request, 500-byte
// reply) against a bare client that connects, sends, receives the reply
// and closes, both against the same host simulator on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hostlink/comm_to_srv.h"
#include "platform/dynlib.h"

namespace {

struct Setup {
  std::string dir;
  int port = 0;
  pid_t sim = -1;
  void* lib = nullptr;
  CommToSrvFn call = nullptr;

  Setup() {
    char tmpl[] = "/tmp/vekbench-hostlink-XXXXXX";
    dir = mkdtemp(tmpl);
    // The simulator answers every request with a 500-byte frame.
    std::string body_hex;
    for (int i = 0; i < 498; ++i) body_hex += "5a";
    std::ofstream(dir + "/script.txt") << "reply-body " << body_hex << "\n";
    sim = fork();
    if (sim == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(VEK_HOSTSIM, VEK_HOSTSIM, "--port-file", "port.txt", "--script", "script.txt", "--quiet",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && port <= 0; ++i) {
      std::ifstream in(dir + "/port.txt");
      in >> port;
      if (port <= 0) usleep(10000);
    }
    std::ofstream(dir + "/comm.ini")
        << "[CONF1]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" << port
        << "\r\nSPARE_IPPORT=\r\nTIMEOUT=5\r\nSSL_DLL_PATH=vek-ssl-lib\r\nSSL_CERT=vekcert.pem\r\n"
        << "SSL_TERMINFO=000000000000000\r\nSSL_SN=00000000\r\n";
    std::ifstream src(VEK_HOSTLINK_FILE, std::ios::binary);
    std::ofstream(dir + "/libhostlink.so", std::ios::binary) << src.rdbuf();
    lib = platform::OpenLibrary(dir + "/libhostlink.so");
    call = lib != nullptr ? reinterpret_cast<CommToSrvFn>(platform::FindSymbol(lib, "HLP_CommToSrv")) : nullptr;
  }
  ~Setup() {
    platform::CloseLibrary(lib);
    if (sim > 0) {
      kill(sim, SIGTERM);
      waitpid(sim, nullptr, 0);
    }
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

std::vector<unsigned char> Request() {
  std::vector<unsigned char> req(300, 'r');
  req[0] = 0x01;
  req[1] = 0x2a;  // 298
  return req;
}

void BM_HostlinkExchange(benchmark::State& state) {
  Setup& s = TheSetup();
  if (s.call == nullptr || s.port <= 0) {
    state.SkipWithError("no hostlink or simulator");
    return;
  }
  std::vector<unsigned char> req = Request();
  unsigned char buf[4096];
  for (auto _ : state) {
    std::memcpy(buf, req.data(), req.size());
    int r = s.call(1, "123456789012345", "12345678", buf, static_cast<int>(req.size()));
    if (r != 500) {
      state.SkipWithError("unexpected result");
      break;
    }
  }
}
BENCHMARK(BM_HostlinkExchange)->UseRealTime();

void BM_BareClient(benchmark::State& state) {
  Setup& s = TheSetup();
  std::vector<unsigned char> req = Request();
  unsigned char buf[4096];
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(s.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto _ : state) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        send(fd, req.data(), req.size(), 0) != static_cast<ssize_t>(req.size())) {
      state.SkipWithError("exchange failed");
      close(fd);
      break;
    }
    int got = 0;
    while (got < 500) {
      ssize_t n = recv(fd, buf + got, sizeof buf - static_cast<size_t>(got), 0);
      if (n <= 0) break;
      got += static_cast<int>(n);
    }
    close(fd);
    if (got != 500) {
      state.SkipWithError("short reply");
      break;
    }
  }
}
BENCHMARK(BM_BareClient)->UseRealTime();

// One exchange with the host link's own socket steps: time-out options, a
// non-blocking connect with a bounded wait, waits before each receive, the
// length bytes first. Returns the reply bytes received.
int LinkStepsExchange(const sockaddr_in& addr, const std::vector<unsigned char>& req, unsigned char* buf) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval snd = {0, 3000}, rcv = {0, 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  pollfd p = {fd, POLLOUT, 0};
  poll(&p, 1, 15000);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  send(fd, req.data(), req.size(), 0);
  p = {fd, POLLIN, 0};
  poll(&p, 1, 1000);
  int got = static_cast<int>(recv(fd, buf, 2, 0));
  while (got > 0 && got < 500) {
    p = {fd, POLLIN, 0};
    poll(&p, 1, 1000);
    ssize_t n = recv(fd, buf + got, static_cast<size_t>(500 - got), 0);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  close(fd);
  return got;
}

sockaddr_in SimAddress(const Setup& s) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(s.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// The bare client again, with the host link's own socket steps. Shows what
// those steps cost apart from configuration and logging.
void BM_BareClientLinkSteps(benchmark::State& state) {
  Setup& s = TheSetup();
  std::vector<unsigned char> req = Request();
  unsigned char buf[4096];
  sockaddr_in addr = SimAddress(s);
  for (auto _ : state) {
    if (LinkStepsExchange(addr, req, buf) != 500) {
      state.SkipWithError("short reply");
      break;
    }
  }
}
BENCHMARK(BM_BareClientLinkSteps)->UseRealTime();

// The socket steps plus the file work every call must do at the default
// log thresholds: its own module path resolved, comm.ini read, the ~TEMP
// check, and eleven log lines each chosen anew (two existence checks),
// size-checked, opened for appending, written and closed. The floor that
// any implementation of the call reaches; hostlink's own cost is what it
// adds on top of this case.
void BM_BareClientMandatedSteps(benchmark::State& state) {
  Setup& s = TheSetup();
  std::vector<unsigned char> req = Request();
  unsigned char buf[4096];
  sockaddr_in addr = SimAddress(s);
  const std::string log = s.dir + "/bare.log";
  const std::string missing1 = s.dir + "/bare-a.log", missing2 = s.dir + "/bare-b.log";
  const std::string ini = s.dir + "/comm.ini", temp = s.dir + "/~TEMP";
  const std::string module = s.dir + "/libhostlink.so";
  char line[96];
  std::memset(line, 'x', sizeof line - 1);
  line[sizeof line - 1] = '\n';
  struct stat st;
  for (auto _ : state) {
    char resolved[PATH_MAX];
    if (realpath(module.c_str(), resolved) == nullptr) state.SkipWithError("no module");
    stat(temp.c_str(), &st);
    int ifd = open(ini.c_str(), O_RDONLY);
    char ibuf[4096];
    while (ifd >= 0 && read(ifd, ibuf, sizeof ibuf) > 0) {
    }
    if (ifd >= 0) close(ifd);
    for (int i = 0; i < 11; ++i) {
      stat(missing1.c_str(), &st);
      stat(missing2.c_str(), &st);
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      fstat(fd, &st);
      if (write(fd, line, sizeof line) < 0) state.SkipWithError("log write failed");
      close(fd);
    }
    if (LinkStepsExchange(addr, req, buf) != 500) {
      state.SkipWithError("short reply");
      break;
    }
  }
}
BENCHMARK(BM_BareClientMandatedSteps)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
