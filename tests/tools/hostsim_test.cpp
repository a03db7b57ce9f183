// hostsim run as the real program, spoken to over loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "testkit.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using testutil::Hex;
using testutil::HexOf;
using testutil::HostFrame;
using testutil::Unhex;

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }
void SleepMs(int ms) { platform::SystemClock()->SleepMs(ms); }

// The frame that "big TOTAL" promises: body byte i is i mod 251.
std::string PatternFrame(size_t total) {
  std::string body;
  for (size_t i = 0; i + 2 < total; ++i) body.push_back(static_cast<char>(i % 251));
  return HostFrame(body);
}

// One hostsim process in a folder of its own, with its port, log and count
// files there. SIGTERM ends it when the test is done with it.
class HostSim {
 public:
  explicit HostSim(std::vector<std::string> args) {
    // A client whose peer is gone gets an error, not the end of the test.
    signal(SIGPIPE, SIG_IGN);
    args.insert(args.end(),
                {"--port-file", dir_.File("port"), "--log", dir_.File("log"), "--count-file", dir_.File("count")});
    EXPECT_TRUE(process_.Start(HOSTSIM_FILE, args, ""));
    int64_t end = NowMs() + 10000;
    while (port_ == 0 && NowMs() < end) {
      port_ = std::atoi(testutil::ReadFile(dir_.File("port")).c_str());
      if (port_ == 0) {
        if (process_.Wait(0)) break;
        SleepMs(10);
      }
    }
    EXPECT_NE(port_, 0) << "hostsim did not start listening";
  }

  int port() const { return port_; }
  std::string Log() const { return testutil::ReadFile(dir_.File("log")); }
  std::string Count() const { return testutil::ReadFile(dir_.File("count")); }

  // Waits up to `ms` for the count file to say `n`.
  bool WaitCount(int n, int ms) const {
    std::string want = std::to_string(n) + "\n";
    int64_t end = NowMs() + ms;
    while (Count() != want) {
      if (NowMs() >= end) return false;
      SleepMs(10);
    }
    return true;
  }

  // The exit code once hostsim ended by itself within `ms`.
  std::optional<int> WaitExit(int ms) { return process_.Wait(ms); }
  // The exit code once hostsim ended on SIGTERM.
  std::optional<int> Stop() { return process_.Stop(); }

 private:
  testutil::ScopedTempDir dir_;
  testkit::Process process_;
  int port_ = 0;
};

// A plain TCP client with bounded waits.
class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "port " << port;
  }
  ~Client() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Sends everything; false when the peer is gone.
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // One receive after up to `ms` of waiting: "" on time-out, sets closed()
  // at the end of the stream.
  std::string ReadSome(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return "";
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) closed_ = true;
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }

  // Reads until `n` bytes have come, the stream ends or `ms` pass.
  std::string Read(size_t n, int ms) {
    std::string got;
    int64_t end = NowMs() + ms;
    while (got.size() < n && !closed_ && NowMs() < end) {
      std::string more = ReadSome(static_cast<int>(end - NowMs()));
      got += more.substr(0, n - got.size());
    }
    return got;
  }

  // True when the stream ends within `ms` with no more bytes.
  bool EndsWithin(int ms) {
    std::string extra = Read(1, ms);
    return extra.empty() && closed_;
  }

  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
};

TEST(HostSimTest, EchoesAndLogsEveryCompleteFrame) {
  HostSim sim({});
  const std::string a = HostFrame("0200"), b = HostFrame(Unhex("0001ff")), c = HostFrame("");
  {
    Client one(sim.port());
    ASSERT_TRUE(one.Send(a));
    EXPECT_EQ(Hex(one.Read(a.size(), 5000)), Hex(a));
  }
  {
    // A frame arriving in pieces is one request; a frame past the script's
    // last request is still logged but not answered.
    Client two(sim.port());
    ASSERT_TRUE(two.Send(b.substr(0, 1)));
    SleepMs(50);
    ASSERT_TRUE(two.Send(b.substr(1)));
    EXPECT_EQ(Hex(two.Read(b.size(), 5000)), Hex(b));
    ASSERT_TRUE(two.Send(c));
    EXPECT_TRUE(sim.WaitCount(3, 5000));
    EXPECT_EQ(two.ReadSome(100), "");
  }
  {
    // An incomplete frame is no request.
    Client three(sim.port());
    ASSERT_TRUE(three.Send(Unhex("0005 4142")));
  }
  SleepMs(200);
  EXPECT_EQ(sim.Log(), "1 1 " + HexOf(a) + "\n2 1 " + HexOf(b) + "\n2 2 " + HexOf(c) + "\n");
  EXPECT_EQ(sim.Count(), "3\n");
  EXPECT_EQ(sim.Stop(), 0);
}

// One script line per connection, the last one for every later connection;
// each row is one connection, in order.
TEST(HostSimTest, ScriptLinesAnswerConnectionsInTurn) {
  struct Row {
    std::string line;
    std::string reply;  // bytes expected, in order
    bool closes;        // then the stream ends (else it stays open)
    int quiet_ms;       // nothing of the reply comes this long
  };
  const std::string big = PatternFrame(5000);
  const std::vector<Row> rows = {
      {"echo", HostFrame("REQ"), false, 0},
      {"reply 0003 4142 43ff", Unhex("0003 414243 ff"), false, 0},
      {"reply-body 0102", Unhex("0002 0102"), false, 0},
      {"reply-body", Unhex("0000"), false, 0},
      {"badlen 3", Unhex("0001 00"), false, 0},
      {"badlen 100 5", Unhex("0062 000102"), false, 0},
      {"big 5000", big, false, 0},
      {"wait 300; echo", HostFrame("REQ"), false, 200},
      {"split 2,3 100; big 5000", big, false, 0},
      {"trickle 30; reply-body 41", Unhex("0001 41"), false, 0},
      {"reply-body 01; reply-body 02", Unhex("0001 01 0001 02"), false, 0},
      {"close-after-read", "", true, 0},
      {"echo; close-after-read", HostFrame("REQ"), true, 0},
      {"close", "", true, 0},
  };
  std::string script;
  for (const Row& r : rows) script += r.line + "\n# comment and blank line are skipped\n\n";
  testutil::ScopedTempDir dir;
  testutil::WriteFile(dir.File("script"), script);
  const int connections = static_cast<int>(rows.size()) + 1;
  HostSim sim({"--script", dir.File("script"), "--max-connections", std::to_string(connections)});

  std::string log;
  int logged = 0;
  for (int i = 0; i < connections; ++i) {
    const Row& r = rows[std::min<size_t>(static_cast<size_t>(i), rows.size() - 1)];
    SCOPED_TRACE("connection " + std::to_string(i + 1) + ": " + r.line);
    Client client(sim.port());
    bool sent = client.Send(HostFrame("REQ"));
    if (r.quiet_ms > 0) {
      EXPECT_EQ(client.ReadSome(r.quiet_ms), "") << "answered before the scripted wait";
    }
    EXPECT_EQ(Hex(client.Read(r.reply.size(), 5000)), Hex(r.reply));
    if (r.closes) {
      EXPECT_TRUE(client.EndsWithin(5000));
    } else {
      EXPECT_TRUE(sent);
      EXPECT_EQ(Hex(client.ReadSome(100)), "") << "more than the reply";
      EXPECT_FALSE(client.closed());
    }
    if (r.line != "close") {
      log += std::to_string(i + 1) + " 1 " + HexOf(HostFrame("REQ")) + "\n";
      ++logged;
    }
    EXPECT_TRUE(sim.WaitCount(logged, 5000));
  }
  EXPECT_EQ(sim.Log(), log);
  // All connections served: hostsim leaves by itself.
  EXPECT_EQ(sim.WaitExit(5000), 0);
}

TEST(HostSimTest, SplitSendsEachPieceOnItsOwn) {
  HostSim sim({"--do", "split 2,3 300; reply-body 0102030405"});
  Client client(sim.port());
  ASSERT_TRUE(client.Send(HostFrame("x")));
  std::vector<size_t> pieces;
  std::string all;
  while (all.size() < 7 && !client.closed()) {
    std::string piece = client.ReadSome(5000);
    if (piece.empty()) break;
    pieces.push_back(piece.size());
    all += piece;
  }
  EXPECT_EQ(pieces, (std::vector<size_t>{2, 3, 2}));
  EXPECT_EQ(Hex(all), Hex(Unhex("0005 0102030405")));
}

// A silent connection holds neither the next accept nor the idle clock: it
// ends after the read time-out, and only then does the idle time start.
TEST(HostSimTest, SilentConnectionTimesOutThenIdleExit) {
  HostSim sim({"--do", "silent", "--do", "echo", "--read-timeout", "5000", "--idle-exit", "0.5"});
  Client silent(sim.port());
  ASSERT_TRUE(silent.Send(HostFrame("one")));
  EXPECT_EQ(silent.ReadSome(800), "");
  {
    Client other(sim.port());
    ASSERT_TRUE(other.Send(HostFrame("two")));
    // Answered while the silent one still waits for its time-out.
    EXPECT_EQ(Hex(other.Read(5, 3000)), Hex(HostFrame("two")));
  }
  EXPECT_TRUE(silent.EndsWithin(15000));
  EXPECT_EQ(sim.Log(), "1 1 " + HexOf(HostFrame("one")) + "\n2 1 " + HexOf(HostFrame("two")) + "\n");
  EXPECT_EQ(sim.WaitExit(5000), 0);
}

TEST(HostSimTest, TlsCarriesTwoRequestsOnOneConnection) {
  const std::string dir = TLS_DATA_DIR;
  HostSim sim({"--tls", "--cert", dir + "/server.pem", "--key", dir + "/server.key", "--do",
               "echo | records 1000,500; big 1502"});

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(ctx, nullptr);
  SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
  ASSERT_EQ(SSL_CTX_load_verify_locations(ctx, (dir + "/ca.pem").c_str(), nullptr), 1);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(sim.port()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  ASSERT_EQ(SSL_connect(ssl), 1) << ERR_error_string(ERR_get_error(), nullptr);
  EXPECT_EQ(SSL_get_verify_result(ssl), X509_V_OK);
  EXPECT_EQ(SSL_version(ssl), TLS1_2_VERSION);

  char buf[4096];
  const std::string auth = HostFrame("AUTH"), trans = HostFrame("TRANS");
  ASSERT_EQ(SSL_write(ssl, auth.data(), static_cast<int>(auth.size())), static_cast<int>(auth.size()));
  int n = SSL_read(ssl, buf, sizeof buf);
  EXPECT_EQ(Hex(std::string(buf, n > 0 ? n : 0)), Hex(auth));

  // The second reply comes as two records: one read each.
  ASSERT_EQ(SSL_write(ssl, trans.data(), static_cast<int>(trans.size())), static_cast<int>(trans.size()));
  std::string reply;
  std::vector<int> reads;
  while (reply.size() < 1502 && (n = SSL_read(ssl, buf, sizeof buf)) > 0) {
    reads.push_back(n);
    reply.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(reads, (std::vector<int>{1000, 500, 2}));
  EXPECT_TRUE(reply == PatternFrame(1502));

  SSL_shutdown(ssl);
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(ctx);
  EXPECT_TRUE(sim.WaitCount(2, 5000));
  EXPECT_EQ(sim.Log(), "1 1 " + HexOf(auth) + "\n1 2 " + HexOf(trans) + "\n");
}

TEST(HostSimTest, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {"--do", ""},
      {"--do", "frobnicate"},
      {"--do", "reply 0"},
      {"--do", "reply zz"},
      {"--do", "reply"},
      {"--do", "big 1"},
      {"--do", "big 65538"},
      {"--do", "badlen 1"},
      {"--do", "split"},
      {"--do", "split 0,3"},
      {"--do", "split 2,,3"},
      {"--do", "wait -1"},
      {"--do", "silent; echo"},
      {"--do", "close; echo"},
      {"--do", "echo | requests 2"},
      {"--do", "requests 1; echo | echo"},
      {"--do", "echo", "--do", "trickle"},
      {"--tls"},
      {"--port", "65536"},
      {"--idle-exit", "0"},
      {"--bogus"},
  };
  testutil::ScopedTempDir dir;
  testutil::ExpectRefused(HOSTSIM_FILE, "hostsim", dir.path(), cases);
}

}  // namespace
