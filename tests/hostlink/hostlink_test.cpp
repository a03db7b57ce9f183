// The real host link library, loaded from a folder of its own with its
// comm.ini beside it, against host simulators on loopback.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostlink/comm_to_srv.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using testutil::HostFrame;
using testutil::ReadFile;
using testutil::WriteFile;

std::string HexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A host simulator in a folder of its own under the test's folder.
struct Sim {
  std::string dir;
  int port = -1;
  testkit::Process process;

  // Request frames received, as "CONN REQ HEX" lines.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(platform::JoinPath(dir, "requests.log")));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
};

class HostLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
    std::string lib = dir_.File(VEK_HOSTLINK_NAME);
    WriteFile(lib, ReadFile(VEK_HOSTLINK_FILE));
    lib_ = platform::OpenLibrary(lib);
    ASSERT_NE(lib_, nullptr) << lib;
    call_ = reinterpret_cast<CommToSrvFn>(platform::FindSymbol(lib_, "HLP_CommToSrv"));
    ASSERT_NE(call_, nullptr);
  }
  void TearDown() override {
    for (auto& s : sims_) s->process.Stop();
    platform::CloseLibrary(lib_);
  }

  static bool HaveSim() { return std::string(VEK_HOSTSIM).size() > 0; }

  // Starts a host simulator following `script` (one line per connection).
  Sim& StartSim(const std::vector<std::string>& script, const std::string& cert = "") {
    auto sim = std::make_unique<Sim>();
    sim->dir = dir_.File("sim" + std::to_string(sims_.size()));
    platform::CreateDirectories(sim->dir);
    std::string text;
    for (const std::string& line : script) text += line + "\n";
    WriteFile(platform::JoinPath(sim->dir, "script.txt"), text);
    std::vector<std::string> args{"--port-file", "port.txt", "--script",       "script.txt", "--log",  "requests.log",
                                  "--idle-exit", "20",       "--read-timeout", "20000",      "--quiet"};
    if (!cert.empty()) {
      std::string tls = VEK_TLS_DATA_DIR;
      args.insert(args.end(), {"--tls", "--cert", tls + "/" + cert + ".pem", "--key", tls + "/" + cert + ".key"});
    }
    EXPECT_TRUE(sim->process.Start(VEK_HOSTSIM, args, sim->dir));
    sim->port = testutil::WaitForNumberFile(platform::JoinPath(sim->dir, "port.txt"), 10000);
    EXPECT_GT(sim->port, 0) << "host simulator did not start";
    sims_.push_back(std::move(sim));
    return *sims_.back();
  }

  // A port nobody listens on.
  static int DeadPort() { return 1; }

  // Hint and debug lines and the hex dumps are written from now on.
  void Verbose() { WriteFile(dir_.File("~TEMP"), ""); }

  void WriteComm(const std::string& text) { WriteFile(dir_.File("comm.ini"), text); }
  std::string Comm() const { return ReadFile(dir_.File("comm.ini")); }
  std::string Log() const {
    std::string text;
    for (const char* name : {"hostlink.log", "vekrdx.log", "vekips.log"}) text += ReadFile(dir_.File(name));
    return text;
  }

  // Calls HLP_CommToSrv with `request` in a 4096-byte buffer; the reply
  // (result bytes) goes to *reply.
  int Call(int appType, const std::string& request, std::string* reply = nullptr, const char* mcht = "123456789012345",
           const char* term = "12345678") {
    std::vector<unsigned char> buf(4096, 0xEE);
    std::memcpy(buf.data(), request.data(), request.size());
    int r = call_(appType, mcht, term, buf.data(), static_cast<int>(request.size()));
    if (reply != nullptr) reply->assign(reinterpret_cast<char*>(buf.data()), r > 0 ? static_cast<size_t>(r) : 0);
    return r;
  }

  static std::string Section(int mode, int port, const std::string& extra = "", const std::string& pool = "") {
    return "[CONF1]\r\nCOMM_MODE=" + std::to_string(mode) +
           "\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" + std::to_string(port) + "\r\nSPARE_IPPORT=" + pool +
           "\r\nTIMEOUT=2\r\n" + extra + "[OTHER]\r\nX=1\r\n";
  }

  testutil::ScopedTempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
  void* lib_ = nullptr;
  CommToSrvFn call_ = nullptr;
  std::vector<std::unique_ptr<Sim>> sims_;
};

#define REQUIRE_SIM() \
  if (!HaveSim()) GTEST_SKIP() << "no host simulator for this build"

TEST_F(HostLinkTest, InvalidApplicationTypeTouchesNothing) {
  WriteComm(Section(0, 1));
  std::string before = Comm();
  EXPECT_EQ(Call(0, HostFrame("abcd")), -1023);
  EXPECT_EQ(Call(-5, HostFrame("abcd")), -1023);
  std::string log = Log();
  EXPECT_NE(log.find("[HLP_CommToSrv]请求入参格式非法appType=[-5]"), std::string::npos) << log;
  EXPECT_EQ(log.find("HLP_COMM_LoadMainCfg"), std::string::npos);
  EXPECT_EQ(Comm(), before);
}

TEST_F(HostLinkTest, SectionByApplicationTypeInHex) {
  REQUIRE_SIM();
  Sim& sim = StartSim({"echo"});
  // CONF21 sends nothing (mode 7); CONF1a reaches the simulator.
  WriteComm("[CONF21]\r\nCOMM_MODE=7\r\n[CONF1a]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" +
            std::to_string(sim.port) + "\r\nSPARE_IPPORT=\r\n");
  std::string reply;
  EXPECT_EQ(Call(0x21, HostFrame("to-nobody")), 0);
  EXPECT_EQ(Call(26, HostFrame("hello host"), &reply), 12);
  EXPECT_EQ(reply, HostFrame("hello host"));
  EXPECT_EQ(sim.Requests().size(), 1u);
}

TEST_F(HostLinkTest, WithoutCommIniDefaultsAndLogsEveryMiss) {
  Verbose();
  // Mode 0 to the default hosts on port 19003: nobody there.
  int r = Call(1, HostFrame("abcd"));
  EXPECT_LT(r, 0);
  std::string log = Log();
  EXPECT_NE(log.find("通讯连接方式=[0]"), std::string::npos);
  EXPECT_NE(log.find("主服务器端口=[19003]"), std::string::npos);
  EXPECT_NE(log.find("超时时间=[20]"), std::string::npos);
  size_t misses = 0;
  for (size_t p = log.find("[HLP_GetCfgItem]失败return -1"); p != std::string::npos;
       p = log.find("[HLP_GetCfgItem]失败return -1", p + 1)) {
    ++misses;
  }
  EXPECT_EQ(misses, 9u);
}

TEST_F(HostLinkTest, JunkNumbersReadLikeAtoi) {
  Verbose();
  WriteComm("[CONF1]\r\nCOMM_MODE=x3\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=abc\r\nTIMEOUT=1x\r\nSPARE_IPPORT=\r\n");
  EXPECT_LT(Call(1, HostFrame("abcd")), 0);
  std::string log = Log();
  EXPECT_NE(log.find("通讯连接方式=[0]"), std::string::npos);
  EXPECT_NE(log.find("主服务器端口=[0]"), std::string::npos);
  EXPECT_NE(log.find("超时时间=[1]"), std::string::npos);
}

// A TIMEOUT that would give the reply no time, or overflow in
// milliseconds, is the default of 20 seconds, said at ERROR: a host that
// answers after a second and a half is still heard.
TEST_F(HostLinkTest, BadTimeoutWaitsTheDefault) {
  REQUIRE_SIM();
  Verbose();
  const char* values[] = {"0", "-5", "abc", "", "2147484", "99999999999"};
  for (const char* value : values) {
    SCOPED_TRACE(std::string("TIMEOUT=") + value);
    Sim& sim = StartSim({"wait 1500; echo"});
    WriteComm("[CONF1]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" + std::to_string(sim.port) +
              "\r\nSPARE_IPPORT=\r\nTIMEOUT=" + value + "\r\n");
    platform::RemoveFile(dir_.File("hostlink.log"));
    std::string reply;
    EXPECT_EQ(Call(1, HostFrame("pay 100"), &reply), 9);
    EXPECT_EQ(reply, HostFrame("pay 100"));
    std::string log = Log();
    EXPECT_NE(log.find(std::string("超时时间非法[") + value + "],使用默认值[20]"), std::string::npos) << log;
    EXPECT_NE(log.find("超时时间=[20]"), std::string::npos);
    sim.process.Stop();
  }
}

TEST_F(HostLinkTest, TempFileSwitchesDumpsOn) {
  WriteComm("[CONF1]\r\nCOMM_MODE=9\r\n");
  Call(1, HostFrame("first"));
  EXPECT_EQ(Log().find("发送TCP数据"), std::string::npos);
  WriteFile(dir_.File("~TEMP"), "");
  Call(1, HostFrame("second"));
  std::string log = Log();
  EXPECT_NE(log.find("发送TCP数据"), std::string::npos);
  EXPECT_NE(log.find("73 65 63 6f 6e 64"), std::string::npos);  // "second"
}

struct Mode0Case {
  const char* name;
  const char* script;
  int result;
};

TEST_F(HostLinkTest, PlainTcpResults) {
  REQUIRE_SIM();
  std::string body(118, 'q');
  const Mode0Case cases[] = {
      {"echo", "echo", 120},
      {"fixed reply", "reply-body 01020304", 6},
      {"close without reply", "close", 0},
      {"closed after reading", "close-after-read", 0},
      {"announces total 3", "badlen 3", 0},
      {"reply of 4096 handed back whole", "big 4096", 4096},
      {"reply of 4097: request may have arrived, no reply", "big 4097", 0},
      {"reply of 9999", "big 9999", 0},
      {"reply in a few pieces", "split 2,30,30 20; echo", 120},
      {"length bytes apart", "split 1,1,50 30; echo", 120},
      {"reply after the wait", "wait 3500; echo", 0},
  };
  for (const Mode0Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim& sim = StartSim({c.script});
    WriteComm(Section(0, sim.port));
    std::string reply;
    EXPECT_EQ(Call(1, HostFrame(body), &reply), c.result);
    if (c.result == 120) {
      EXPECT_EQ(reply, HostFrame(body));
    }
    if (c.result == 4096) {
      ASSERT_EQ(reply.size(), 4096u);
      EXPECT_EQ(static_cast<unsigned char>(reply[4095]), (4093 % 251));
    }
    sim.process.Stop();
  }
}

TEST_F(HostLinkTest, UnreachableMainWithoutSparesGivesMinus4) {
  Verbose();
  WriteComm(Section(0, DeadPort()));
  EXPECT_EQ(Call(1, HostFrame("abcd")), -4);
  EXPECT_NE(Log().find("[CommToSrv]没有备用IP"), std::string::npos);
}

TEST_F(HostLinkTest, MainAnswerLeavesSparesAlone) {
  REQUIRE_SIM();
  Sim& main = StartSim({"reply-body " + std::string(236, 'a')});
  Sim& spare = StartSim({"echo"});
  std::string pool = "127.0.0.1:" + std::to_string(spare.port);
  WriteComm(Section(0, main.port, "", pool));
  std::string before = Comm();
  EXPECT_EQ(Call(1, HostFrame("pay 100")), 120);
  EXPECT_EQ(spare.Requests().size(), 0u);
  EXPECT_EQ(Comm(), before);
}

TEST_F(HostLinkTest, SpareThatAnswersBecomesTheMainAddress) {
  Verbose();
  REQUIRE_SIM();
  int dead = DeadPort();
  Sim& spare = StartSim({"echo"});
  std::string pool = "127.0.0.1:" + std::to_string(dead) + "|127.0.0.1:" + std::to_string(spare.port);
  WriteComm(Section(0, dead, "", pool));
  std::string reply;
  EXPECT_EQ(Call(1, HostFrame("pay 100"), &reply), 9);
  EXPECT_EQ(reply, HostFrame("pay 100"));
  // SERVER_PORT grows from 1 digit to 5: the line is rewritten; SERVER_IP
  // keeps its length.
  EXPECT_EQ(Comm(), Section(0, spare.port, "", pool));
  std::string log = Log();
  EXPECT_NE(log.find("[CommConectServer]连接失败，备用地址[1]"), std::string::npos);
  EXPECT_NE(log.find("[CommConectServer]连接成功，备用地址[2]"), std::string::npos);
}

// The spare answered but its address could not be kept (SERVER_IP is
// missing and too much follows the section to insert it): the reply
// still comes back, and the failed write is said at ERROR.
TEST_F(HostLinkTest, FailedWriteBackIsLogged) {
  REQUIRE_SIM();
  Sim& spare = StartSim({"echo"});
  WriteComm("[CONF1]\r\nCOMM_MODE=0\r\nSERVER_PORT=1\r\nSPARE_IPPORT=127.0.0.1:" + std::to_string(spare.port) +
            "\r\nTIMEOUT=2\r\n[OTHER]\r\nX=" + std::string(9000, 'x') + "\r\n");
  EXPECT_EQ(Call(1, HostFrame("pay 100")), 9);
  std::string log = Log();
  EXPECT_NE(log.find("[CommConectServer]写入SERVER_IP失败[-3]"), std::string::npos) << log;
  EXPECT_EQ(log.find("写入SERVER_PORT失败"), std::string::npos);
  EXPECT_NE(Comm().find("SERVER_PORT=" + std::to_string(spare.port) + "\r\n"), std::string::npos);
}

TEST_F(HostLinkTest, EntryWithoutPortIsSkipped) {
  Verbose();
  REQUIRE_SIM();
  Sim& spare = StartSim({"echo"});
  WriteComm(Section(0, DeadPort(), "", "10.1.1.2|127.0.0.1:" + std::to_string(spare.port)));
  EXPECT_EQ(Call(1, HostFrame("abcd")), -4);
  EXPECT_EQ(spare.Requests().size(), 0u);
  EXPECT_NE(Log().find("[CommConectServer]全部连接失败，尝试连接的备用地址数为[1]"), std::string::npos);
}

// Once a request may have reached a host, no other host sees it: the hosts
// together received exactly one copy.
TEST_F(HostLinkTest, NoSecondAttemptOnceTheRequestLeft) {
  REQUIRE_SIM();
  struct {
    const char* name;
    const char* main_script;  // nullptr: main unreachable
    const char* first_spare;
  } cases[] = {
      {"main silent", "silent", "echo"},
      {"main reply longer than 4096", "big 5000", "echo"},
      {"spare silent, later spare not tried", nullptr, "close-after-read"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim* main = c.main_script != nullptr ? &StartSim({c.main_script}) : nullptr;
    Sim& spare1 = StartSim({c.first_spare});
    Sim& spare2 = StartSim({"echo"});
    std::string pool = "127.0.0.1:" + std::to_string(spare1.port) + "|127.0.0.1:" + std::to_string(spare2.port);
    WriteComm(Section(0, main != nullptr ? main->port : DeadPort(), "", pool));
    EXPECT_EQ(Call(1, HostFrame("pay 100")), 0);
    size_t total =
        spare1.Requests().size() + spare2.Requests().size() + (main != nullptr ? main->Requests().size() : 0);
    EXPECT_EQ(total, 1u);
  }
}

// The simulator's "big TOTAL" frame: body byte i is i mod 251.
std::string PatternFrame(int total) {
  std::string f{static_cast<char>((total - 2) >> 8), static_cast<char>((total - 2) & 0xFF)};
  for (int i = 0; i < total - 2; ++i) f.push_back(static_cast<char>(i % 251));
  return f;
}

// Mode 3: an authentication message (five spaces after the length) opens
// the TLS connection; the transaction message travels over it.
std::string AuthFrame(const std::string& body) { return HostFrame("     " + body); }

TEST_F(HostLinkTest, TlsAuthenticationThenTransactionOnOneConnection) {
  REQUIRE_SIM();
  Sim& sim = StartSim({"echo | reply-body 5452414e534f4b"}, "server");
  WriteComm(Section(3, sim.port));
  std::string auth_body(40, 'A');
  std::string reply;
  // 42 bytes go to the host: the marker is dropped and the length is 40.
  EXPECT_EQ(Call(1, AuthFrame(auth_body), &reply), 42);
  EXPECT_EQ(reply, HostFrame(auth_body));
  EXPECT_EQ(Call(1, HostFrame("transaction"), &reply), 9);
  EXPECT_EQ(reply, HostFrame("TRANSOK"));
  std::vector<std::string> requests = sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "1 1 " + HexOf(HostFrame(auth_body)));
  EXPECT_EQ(requests[1], "1 2 " + HexOf(HostFrame("transaction")));
  // The connection was closed after the transaction: another transaction
  // message has nothing to travel over.
  EXPECT_EQ(Call(1, HostFrame("again")), -2);
  EXPECT_FALSE(platform::FileExists(dir_.File("vekcert.pem")));
  // One connection was set up: a build that trusts the test CA said so
  // once, an acquirer's build never.
  std::string log = Log();
  size_t warnings = 0;
  for (size_t at = log.find("内置CA证书是测试CA"); at != std::string::npos;
       at = log.find("内置CA证书是测试CA", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, VEK_HOSTLINK_TEST_CA ? 1u : 0u);
}

// Wrong validity dates are forgiven anywhere in the chain; nothing else
// is, at any depth. A refused host sees no request.
TEST_F(HostLinkTest, TlsCertificateChecks) {
  REQUIRE_SIM();
  struct {
    const char* cert;
    int result;
  } cases[] = {
      {"server", 6},
      {"expired", 6},                    // chains to the built-in CA: accepted
      {"leaf-under-expired-int", 6},     // an expired intermediate: accepted
      {"other-server", -1},              // another CA: verification fails
      {"forged-under-expired-int", -1},  // signed by a stranger in an
      {"forged-under-future-int", -1},   // intermediate's name
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.cert);
    Sim& sim = StartSim({"reply-body 4f4b4f4b"}, c.cert);
    WriteComm(Section(3, sim.port));
    EXPECT_EQ(Call(1, AuthFrame("AUTH")), c.result);
    EXPECT_EQ(sim.Requests().size(), c.result > 0 ? 1u : 0u);
    sim.process.Stop();
  }
  EXPECT_NE(Log().find("SSL_get_verify_result 失败"), std::string::npos);
}

TEST_F(HostLinkTest, TlsNameIsResolvedFirst) {
  REQUIRE_SIM();
  Sim& sim = StartSim({"reply-body 4f4b"}, "server");
  WriteComm("[CONF1]\r\nCOMM_MODE=3\r\nSERVER_IP=localhost\r\nSERVER_PORT=" + std::to_string(sim.port) +
            "\r\nSPARE_IPPORT=\r\n");
  EXPECT_EQ(Call(1, AuthFrame("AUTH")), 4);
  EXPECT_NE(Log().find("域名解析IP地址为:[127."), std::string::npos);
  WriteComm("[CONF1]\r\nCOMM_MODE=3\r\nSERVER_IP=no-such-host.invalid\r\nSERVER_PORT=1\r\nSPARE_IPPORT=\r\n");
  EXPECT_EQ(Call(1, AuthFrame("AUTH")), -1);
  EXPECT_NE(Log().find("IP地址转换失败checkipdata()[-1]"), std::string::npos);
}

// The handshake against a TLS server that is not ours: openssl s_server
// with the test CA's server certificate, answering a line reversed.
TEST_F(HostLinkTest, TlsHandshakeWithOpensslServer) {
  if (!platform::FileExists(VEK_UNIX_ROOT "/usr/bin/openssl")) GTEST_SKIP() << "no openssl program";
  std::string dir = dir_.File("s_server");
  platform::CreateDirectories(dir);
  std::string tls = VEK_TLS_DATA_DIR;
  WriteFile(platform::JoinPath(dir, "run.sh"), "exec /usr/bin/openssl s_server -accept 0 -cert " + tls +
                                                   "/server.pem -key " + tls +
                                                   "/server.key -tls1_2 -rev -naccept 1 >out.txt 2>&1\n");
  testkit::Process server;
  ASSERT_TRUE(server.Start("/bin/sh", {"run.sh"}, dir));
  int port = -1;
  for (int waited = 0; waited < 10000 && port < 0; waited += 20) {
    std::string out = ReadFile(platform::JoinPath(dir, "out.txt"));
    // "ACCEPT [::]:PORT" once it listens.
    size_t at = out.find("ACCEPT ");
    size_t line_end = at == std::string::npos ? at : out.find('\n', at);
    if (line_end != std::string::npos) port = std::atoi(out.c_str() + out.rfind(':', line_end) + 1);
    if (port < 0) platform::SystemClock()->SleepMs(20);
  }
  ASSERT_GT(port, 0) << "openssl s_server did not start";
  WriteComm(Section(3, port));
  // The line reversed is a frame itself: the two bytes before the newline
  // become its length (8), the request's length bytes end its body.
  std::string reply;
  int r = Call(1, AuthFrame(std::string("HELLO\x08\0\n", 8)), &reply);
  ASSERT_GT(r, 0) << HexOf(reply);
  EXPECT_EQ(reply, std::string("\0\x08OLLEH\x08\0\n", 10)) << HexOf(reply);
}

// The host's certificate was checked once: a host that asks for a new
// handshake is refused and gets no further.
TEST_F(HostLinkTest, TlsRenegotiationIsRefused) {
  REQUIRE_SIM();
  Sim& sim = StartSim({"renegotiate; echo"}, "server");
  WriteComm(Section(3, sim.port));
  EXPECT_EQ(Call(1, AuthFrame("AUTH")), -2);
  EXPECT_EQ(sim.Requests().size(), 1u);
}

// A TLS reply is one frame however the host splits it into records; one
// that cannot be handed back whole is no reply, and no spare sees the
// transaction again.
TEST_F(HostLinkTest, TlsReplyIsReadByItsLength) {
  REQUIRE_SIM();
  struct {
    const char* name;
    const char* script;
    int auth;
    int transaction;
  } cases[] = {
      {"two records", "records 1000,500; big 1500 | echo", 1500, 9},
      {"length bytes alone, body in pieces", "split 2,100,100 30; big 700 | split 2,3 30; echo", 700, 9},
      {"length bytes one at a time", "split 1,1,1 30; big 40 | echo", 40, 9},
      {"transaction reply cut short", "echo | badlen 100 50", 6, 0},
      {"transaction reply over-long", "echo | big 5000", 6, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim& main = StartSim({c.script}, "server");
    Sim& spare = StartSim({"echo | echo"}, "server");
    WriteComm(Section(3, main.port, "", "127.0.0.1:" + std::to_string(spare.port)));
    std::string reply;
    EXPECT_EQ(Call(1, AuthFrame("AUTH"), &reply), c.auth);
    if (c.auth > 6) {
      EXPECT_EQ(reply, PatternFrame(c.auth));
    }
    EXPECT_EQ(Call(1, HostFrame("pay 100"), &reply), c.transaction);
    if (c.transaction > 0) {
      EXPECT_EQ(reply, HostFrame("pay 100"));
    }
    EXPECT_EQ(main.Requests().size(), 2u);
    EXPECT_EQ(spare.Requests().size(), 0u);
    main.process.Stop();
    spare.process.Stop();
  }
}

// A transaction message that was written and got no reply may have reached
// the host: 0, and no spare sees it.
TEST_F(HostLinkTest, TlsTransactionWithoutReplyIsNotSentAgain) {
  REQUIRE_SIM();
  Sim& main = StartSim({"echo | silent"}, "server");
  Sim& spare = StartSim({"echo | echo"}, "server");
  WriteComm(Section(3, main.port, "", "127.0.0.1:" + std::to_string(spare.port)));
  EXPECT_EQ(Call(1, AuthFrame("AUTH")), 6);
  EXPECT_EQ(Call(1, HostFrame("pay 100")), 0);
  EXPECT_EQ(main.Requests().size(), 2u);
  EXPECT_EQ(spare.Requests().size(), 0u);
}

TEST_F(HostLinkTest, TlsAuthenticationFailureMovesToTheSpare) {
  REQUIRE_SIM();
  Sim& spare = StartSim({"echo | echo"}, "server");
  WriteComm(Section(3, DeadPort(), "", "127.0.0.1:" + std::to_string(spare.port)));
  EXPECT_EQ(Call(1, AuthFrame("AUTH")), 6);
  // The transaction follows the connection the spare opened.
  EXPECT_EQ(Call(1, HostFrame("pay 100")), 9);
  EXPECT_EQ(spare.Requests().size(), 2u);
}

// TIMEOUT bounds the whole reply, not each read: a host that trickles a
// reply of 20 bytes at 300 ms a byte (6 s) is given up at TIMEOUT=1 like a
// silent one, and no spare sees the request. Mode 3 trickles the
// transaction's reply after a prompt authentication.
TEST_F(HostLinkTest, TrickledReplyEndsAtTheTimeout) {
  REQUIRE_SIM();
  const std::string body(18, 't');
  struct {
    int mode;
    const char* script;
  } cases[] = {{0, "trickle 300; echo"}, {3, "echo | trickle 300; echo"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Sim& main = StartSim({c.script}, c.mode == 3 ? "server" : "");
    Sim& spare = StartSim({"echo | echo"}, c.mode == 3 ? "server" : "");
    std::string comm = Section(c.mode, main.port, "", "127.0.0.1:" + std::to_string(spare.port));
    comm.replace(comm.find("TIMEOUT=2"), 9, "TIMEOUT=1");
    WriteComm(comm);
    if (c.mode == 3) {
      ASSERT_EQ(Call(1, AuthFrame("AUTH")), 6);
    }
    int64_t start = platform::SystemClock()->MonotonicMs();
    EXPECT_EQ(Call(1, HostFrame(body)), 0);
    EXPECT_LT(platform::SystemClock()->MonotonicMs() - start, 4000);
    EXPECT_EQ(spare.Requests().size(), 0u);
    main.process.Stop();
    spare.process.Stop();
  }
}

// Modes 1 and 2 through the test double of the outside SSL library.
class OutsideLibraryTest : public HostLinkTest {
 protected:
  void UseDouble(const char* file) { WriteFile(dir_.File(VEK_OUTSIDE_SSL_NAME), ReadFile(file)); }
  void Control(const std::string& text) { WriteFile(dir_.File("vek-ssl-double.ctl"), text); }
  std::string Calls() const { return ReadFile(dir_.File("vek-ssl-double.log")); }
};

TEST_F(OutsideLibraryTest, BothModesExchangeAFrame) {
  REQUIRE_SIM();
  UseDouble(VEK_SSL_DOUBLE_FILE);
  Sim& sim = StartSim({"echo"});
  std::string extra = "SSL_TERMINFO=TI0000000000001\r\nSSL_SN=SN000001\r\n";
  std::string conn = "127.0.0.1:" + std::to_string(sim.port);
  std::string cert = dir_.File("vekcert.pem");
  std::string reply;

  WriteComm(Section(1, sim.port, extra));
  EXPECT_EQ(Call(1, HostFrame("mode one"), &reply), 10);
  EXPECT_EQ(reply, HostFrame("mode one"));
  EXPECT_EQ(Calls(),
            "connect TI0000000000001|SN000001|" + conn + "|" + cert + "\nsend 10\nrecv 2\nrecv 8\ndisconnect\n");

  platform::RemoveFile(dir_.File("vek-ssl-double.log"));
  WriteComm(Section(2, sim.port, extra));
  EXPECT_EQ(Call(1, HostFrame("mode two"), &reply, "898000000000001", "T0000001"), 10);
  EXPECT_EQ(Calls(), "connect TI0000000000001|SN000001|898000000000001|T0000001|" + conn + "|" + cert +
                         "\nsend 10\nrecv 2\nrecv 8\ndisconnect\n");
  EXPECT_NE(Log().find("[loadSslLibMer]文件绑定加载成功"), std::string::npos);
}

TEST_F(OutsideLibraryTest, Results) {
  Verbose();
  REQUIRE_SIM();
  UseDouble(VEK_SSL_DOUBLE_FILE);
  struct {
    const char* name;
    const char* control;
    const char* script;
    int mode;
    int result;
    const char* logged;
  } cases[] = {
      {"invalid arguments", "connect-result -1006\n", "echo", 1, -1000, "公网库传入参数错误"},
      {"connect fails", "connect-result -5\n", "echo", 1, -2, "连接失败sslConnect=[-5]"},
      {"connect throws", "throw connect\n", "echo", 2, -1000, "公网库传入参数错误"},
      // The library may have sent the request before it failed.
      {"send fails", "fail send\n", "echo", 1, 0, "请求可能已送达,不再尝试备用地址"},
      {"send throws", "throw send\n", "echo", 2, 0, "请求可能已送达,不再尝试备用地址"},
      {"length not received", "fail recv-length\n", "echo", 1, 0, "接收长度失败sslRecv=[-1]"},
      {"body not received", "fail recv-body\n", "echo", 2, 0, "接收数据失败sslRecv=[-1]"},
      {"empty body", "", "reply 0000", 1, 2, "sslDisconnect end"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(_WIN32) && !defined(_WIN64)
    // 32-bit mingw unwinds with DWARF tables, and each module that links
    // libgcc statically has an unwinder of its own that knows only its own
    // frames: an exception thrown in another module cannot reach hostlink's
    // handler and ends the process, kit or not. On x64 the unwinding is the
    // system's and the barrier holds.
    if (std::strcmp(c.name, "connect throws") == 0 || std::strcmp(c.name, "send throws") == 0) continue;
#endif
    Sim& main = StartSim({c.script});
    Sim& spare = StartSim({"echo"});
    Control(c.control);
    WriteComm(Section(c.mode, main.port, "", "127.0.0.1:" + std::to_string(spare.port)));
    platform::RemoveFile(dir_.File("vek-ssl-double.log"));
    EXPECT_EQ(Call(1, HostFrame("pay")), c.result);
    // A failure before the request left moves on to the spare (which fails
    // the same way here); once it may have left, nothing follows.
    std::string calls = Calls();
    size_t connects = 0;
    for (size_t p = calls.find("connect "); p != std::string::npos; p = calls.find("connect ", p + 1)) ++connects;
    EXPECT_EQ(connects, c.result < 0 ? 2u : 1u) << calls;
    EXPECT_EQ(spare.Requests().size(), 0u);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log().substr(Log().size() > 3000 ? Log().size() - 3000 : 0);
    main.process.Stop();
    spare.process.Stop();
  }
}

// The library's calls block as long as it likes; a reply that it hands
// over after TIMEOUT is dropped as in the other modes, and no spare gets
// the request.
TEST_F(OutsideLibraryTest, LateReplyIsNoReply) {
  REQUIRE_SIM();
  UseDouble(VEK_SSL_DOUBLE_FILE);
  Sim& main = StartSim({"trickle 300; echo"});
  Sim& spare = StartSim({"echo"});
  std::string comm = Section(1, main.port, "", "127.0.0.1:" + std::to_string(spare.port));
  comm.replace(comm.find("TIMEOUT=2"), 9, "TIMEOUT=1");
  WriteComm(comm);
  EXPECT_EQ(Call(1, HostFrame(std::string(18, 't'))), 0);
  EXPECT_EQ(spare.Requests().size(), 0u);
  EXPECT_EQ(Calls().find("disconnect"), std::string::npos) << Calls();
}

TEST_F(OutsideLibraryTest, MissingExport) {
  UseDouble(VEK_SSL_DOUBLE_NORECV_FILE);
  WriteComm(Section(1, DeadPort()));
  EXPECT_EQ(Call(1, HostFrame("pay")), -1);
  EXPECT_NE(Log().find("[HLP_ReadWriteToSrvSsl]加载ssl库失败"), std::string::npos);
  WriteComm(Section(2, DeadPort()));
  EXPECT_EQ(Call(1, HostFrame("pay")), -1024);
  EXPECT_NE(Log().find("[HLP_ReadWriteToSrvSslMer]文件绑定加载sslRecv失败="), std::string::npos);
  EXPECT_NE(Log().find("[HLP_ReadWriteToSrvSslMer]文件绑定加载ssl库失败[-5]"), std::string::npos);
}

}  // namespace
