// vekcheck on made-up tills: a good one, and broken ones with one fault
// each, which must get exactly the line meant for it and OK everywhere else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/serial.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using testutil::ScopedTempDir;

struct CheckRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs vekcheck through the shell with a 2000 ms connect limit and the till folder, then appends
// args, so any option in args comes after those; 2>&1 makes error text part of lines.
CheckRun RunCheck(const std::string& dir, const std::string& args = "") {
  CheckRun run;
  std::string cmd = std::string(VEKCHECK_FILE) + " --connect-ms 2000 --dir " + dir + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return run;
  char buf[1024];
  // A line longer than 1023 characters arrives in several pieces and becomes several entries.
  while (std::fgets(buf, sizeof buf, p) != nullptr) {
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    run.lines.push_back(line);
  }
  int st = pclose(p);
  // WEXITSTATUS is read only after WIFEXITED confirms a normal exit; a death by signal leaves
  // status at -1, as does a failed popen.
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

// A till's folder: the kit's sample configuration, the kit's files (empty:
// only their presence is checked), and COM1..COM10 dangling so that no
// port of the machine is touched.
class Till {
 public:
  // Each Till gets its own temporary folder; the sample .ini files are copied whole so that Edit
  // finds their lines.
  Till() {
    for (const char* f : {"pos.ini", "transtype.ini", "rsp.ini", "cardbank.ini", "comm.ini", "hubx.ini"})
      testutil::WriteFile(dir_.File(f), testutil::ReadFile(std::string(CONFIG_DIR) + "/" + f));
    for (const char* f : {"libcarvex.so", "libhostlink.so", "liballgate.so", "print"})
      testutil::WriteFile(dir_.File(f), "");
    // Each COMx is a symlink to a path that does not exist, so opening it fails instead of
    // reaching a real device.
    for (int n = 1; n <= 10; ++n)
      EXPECT_EQ(symlink("/nonexistent/port", dir_.File("COM" + std::to_string(n)).c_str()), 0);
  }
  const std::string& path() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Replaces the first line starting with `from` by `to` ("" drops it).
  void Edit(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = testutil::ReadFile(File(file));
    // Searching for a line end before `from` matches only at the start of a line, so the file's
    // first line is never matched, nor a key that ends another key's name.
    size_t at = text.find("\n" + from);
    // ASSERT inside a void member returns only from Edit; the test goes on but is marked failed.
    ASSERT_NE(at, std::string::npos) << from;
    size_t end = text.find('\n', at + 1);
    // The range runs from the line's first character through its '\n'; for "a\r\nTERM_ID=1\r\nb",
    // at is 2, end is 13 and replace(3, 11, ...) swaps exactly "TERM_ID=1\r\n". The new text gets
    // its own "\r\n".
    text.replace(at + 1, end - at, to.empty() ? "" : to + "\r\n");
    testutil::WriteFile(File(file), text);
  }

 private:
  ScopedTempDir dir_;
};

struct Case {
  const char* name;
  // Called after both simulators are up, with their ports; a case that needs neither ignores them.
  void (*fault)(Till& till, int host_port, int spare_port);
  const char* pad_link;    // where the pad sits
  const char* pad_option;  // --link-test answer
  const char* expected;    // the one line not OK ("" none): its start
};

// An empty spares still writes the key, as "SPARE_IPPORT=", because Edit drops a line only when
// `to` is empty and here `to` always holds the key.
void Hosts(Till& t, const std::string& main, const std::string& spares) {
  t.Edit("comm.ini", "SERVER_PORT=", "SERVER_PORT=" + main);
  t.Edit("comm.ini", "SPARE_IPPORT=", "SPARE_IPPORT=" + spares);
}

// Several faults are comma expressions: Hosts runs first, then the edit. "host down" points the
// main port at the spare simulator, which the test stops because that line starts with FAIL host;
// "spare down" lists the same stopped spare.
const Case kCases[] = {
    {"good till", [](Till& t, int h, int s) { Hosts(t, std::to_string(h), "127.0.0.1:" + std::to_string(s)); }, "COM1",
     "ack", ""},
    {"missing key", [](Till& t, int h, int) { Hosts(t, std::to_string(h), ""), t.Edit("pos.ini", "TERM_ID=", ""); },
     "COM1", "ack", "FAIL pos.ini: [TERMINF] TERM_ID missing -> add TERM_ID="},
    {"misspelled key",
     [](Till& t, int h, int) { Hosts(t, std::to_string(h), ""), t.Edit("pos.ini", "PIN_BAND=", "PIN_BNAD=0"); }, "COM1",
     "ack",
     "FAIL pos.ini: [TERMINF] PIN_BAND missing: the line PIN_BNAD= looks like it (misspelled?) -> rename PIN_BNAD to "
     "PIN_BAND"},
    {"key in the wrong section",
     [](Till& t, int h, int) {
       Hosts(t, std::to_string(h), "");
       t.Edit("pos.ini", "MCHT_ID=", "");
       // The key is added again on the line after gsaOper=, which the expected line places under
       // [TILL].
       t.Edit("pos.ini", "gsaOper=", "gsaOper=001\r\nMCHT_ID=898000000000001");
     },
     "COM1", "ack", "FAIL pos.ini: [TERMINF] MCHT_ID missing: it is under [TILL]"},
    {"pad on another port",
     [](Till& t, int h, int) { Hosts(t, std::to_string(h), ""), t.Edit("pos.ini", "PIN_COM=", "PIN_COM=3"); }, "COM2",
     "ack", "WARN pad: COM3 (PIN_COM) does not answer; the pad answers on COM2 -> set PIN_COM=2"},
    {"silent pad", [](Till& t, int h, int) { Hosts(t, std::to_string(h), ""); }, "COM1", "silent",
     "FAIL pad: no answer to the link test on COM1 nor on COM1..COM10"},
    {"host down", [](Till& t, int, int s) { Hosts(t, std::to_string(s), ""); }, "COM1", "ack",
     "FAIL host: main 127.0.0.1:"},
    {"spare down", [](Till& t, int h, int s) { Hosts(t, std::to_string(h), "127.0.0.1:" + std::to_string(s)); }, "COM1",
     "ack", "WARN host: spare 1 127.0.0.1:"},
    {"~TEMP left",
     [](Till& t, int h, int) { Hosts(t, std::to_string(h), ""), testutil::WriteFile(t.File("~TEMP"), ""); }, "COM1",
     "ack", "WARN ~TEMP: left behind"},
    {"host name in mode 0",
     [](Till& t, int h, int) {
       Hosts(t, std::to_string(h), "");
       t.Edit("comm.ini", "SERVER_IP=", "SERVER_IP=localhost");
     },
     "COM1", "ack", "FAIL host: main localhost:"},
    {"key in another letter case",
     [](Till& t, int h, int) { Hosts(t, std::to_string(h), ""), t.Edit("pos.ini", "printMode=", "printmode=0"); },
     "COM1", "ack",
     "WARN pos.ini: [TERMINF] printMode missing: the line printmode= looks like it (misspelled?) -> rename printmode "
     "to printMode; until then the kit takes 2"},
    {"date of the wrong form",
     [](Till& t, int h, int) {
       Hosts(t, std::to_string(h), ""), t.Edit("pos.ini", "SettleDate=", "SettleDate=2026-1-5");
     },
     "COM1", "ack", "WARN pos.ini: [TERMINF] SettleDate is no date YYYYMMDD"},
};

// Each case builds a fresh till, host and spare, so edits and stopped processes never carry over
// to the next case.
TEST(VekcheckTest, EachFaultGetsItsOwnLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Till till;
    ScopedTempDir host_dir;
    testkit::Process host;
    testkit::Process spare;
    int host_port = testutil::StartHostSim(host, HOSTSIM_FILE, host_dir.File("main"), "echo");
    int spare_port = testutil::StartHostSim(spare, HOSTSIM_FILE, host_dir.File("spare"), "echo");
    ASSERT_GT(host_port, 0);
    ASSERT_GT(spare_port, 0);
    // The dead address of a case is the spare's port, closed before the run.
    std::string expected = c.expected;
    // rfind(x, 0) == 0 is a prefix test. Every case whose line starts with FAIL host or WARN host
    // stops the spare, including "host name in mode 0", which does not use its port.
    bool host_dead = expected.rfind("FAIL host", 0) == 0 || expected.rfind("WARN host", 0) == 0;
    if (host_dead) spare.Stop();
    // The fault runs after Stop, so spare_port still names a port, now a closed one.
    c.fault(till, host_port, spare_port);
    testkit::Process pad;
    // The pad simulator starts last, in the till folder on the case's port, and answers the link
    // test as the case says.
    ASSERT_TRUE(
        testutil::StartPinpadSim(pad, PINPADSIM_FILE, till.path(), c.pad_link, {}, {"--link-test", c.pad_option}));

    CheckRun run = RunCheck(till.path());
    ASSERT_FALSE(run.lines.empty());
    std::vector<std::string> not_ok;
    // i + 1 < size leaves out the last line, which must be the SUMMARY line checked below.
    for (size_t i = 0; i + 1 < run.lines.size(); ++i)
      if (run.lines[i].rfind("OK   ", 0) != 0) not_ok.push_back(run.lines[i]);
    if (expected.empty()) {
      // The message, with its front(), is built only when the expectation fails, that is when
      // not_ok holds a line.
      EXPECT_TRUE(not_ok.empty()) << not_ok.front();
    } else {
      ASSERT_EQ(not_ok.size(), 1u) << testing::PrintToString(run.lines);
      EXPECT_EQ(not_ok[0].rfind(expected, 0), 0u) << not_ok[0];
    }
    EXPECT_EQ(run.lines.back().rfind("SUMMARY ", 0), 0u);
    // Only a FAIL line makes the exit status 1; a WARN leaves it at 0.
    EXPECT_EQ(run.status, expected.rfind("FAIL", 0) == 0 ? 1 : 0);
  }
}

}  // namespace

namespace {

// A till whose pad answers on COM1 and whose only host is up.
struct LiveTill {
  Till till;
  ScopedTempDir host_dir;
  testkit::Process host;
  testkit::Process pad;
  // Starts an echo host and a pad on COM1 with no link-test option, and points the till at that
  // host alone; returns false when either one does not come up.
  bool Start() {
    int port = testutil::StartHostSim(host, HOSTSIM_FILE, host_dir.File("main"), "echo");
    if (port <= 0) return false;
    Hosts(till, std::to_string(port), "");
    return testutil::StartPinpadSim(pad, PINPADSIM_FILE, till.path(), "COM1", {});
  }
};

TEST(VekcheckTest, PortHeldByAnotherProgramIsLeftAlone) {
  LiveTill t;
  ASSERT_TRUE(t.Start());
  platform::SerialPort held;
  // COM1 is opened here before the run, so vekcheck finds it busy. It must report this as its
  // single WARN, exit with 0 and write nothing to the pad.
  ASSERT_TRUE(held.Open(t.till.File("COM1")));
  CheckRun run = RunCheck(t.till.path());
  std::vector<std::string> not_ok;
  for (const std::string& line : run.lines)
    if (line.rfind("OK   ", 0) != 0 && line.rfind("SUMMARY", 0) != 0) not_ok.push_back(line);
  ASSERT_EQ(not_ok.size(), 1u) << testing::PrintToString(run.lines);
  EXPECT_EQ(not_ok[0].rfind("WARN pad: COM1 is held by another program", 0), 0u) << not_ok[0];
  EXPECT_EQ(run.status, 0);
  // Nothing was written to the pad: it received no frame, nor noise.
  EXPECT_EQ(testutil::ReadFile(t.till.File("pad.log")).find("rx"), std::string::npos);
}

TEST(VekcheckTest, JsonAndHtmlCarryTheFindings) {
  LiveTill t;
  ASSERT_TRUE(t.Start());
  // TERM_ID=12<34> breaks the 8-digit rule, which is a FAIL and so gives exit status 1.
  t.till.Edit("pos.ini", "TERM_ID=", "TERM_ID=12<34>");
  ScopedTempDir out;
  // --json writes each finding and the summary as one JSON object per line; --html writes the page
  // to a folder outside the till.
  CheckRun run = RunCheck(t.till.path(), "--json --html " + out.File("report.html"));
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.lines.empty());
  // Every output line, stderr included through 2>&1, must be one whole JSON object.
  for (const std::string& line : run.lines) EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
  EXPECT_EQ(run.lines[0],
            "{\"status\":\"FAIL\",\"check\":\"pos.ini\",\"found\":\"[TERMINF] TERM_ID is not 8 digits\","
            "\"todo\":\"set TERM_ID to the 8-digit terminal number\"}");
  EXPECT_EQ(run.lines.back().rfind("{\"summary\":", 0), 0u);
  std::string html = testutil::ReadFile(out.File("report.html"));
  EXPECT_NE(html.find("<td class=\"FAIL\">FAIL</td><td>pos.ini</td><td>[TERMINF] TERM_ID is not 8 digits</td>"),
            std::string::npos);
  // The till's folder gained nothing but what the simulators write.
  EXPECT_FALSE(platform::FileExists(t.till.File("report.html")));
  EXPECT_FALSE(platform::FileExists(t.till.File("vekrdx.log")));
}

TEST(VekcheckTest, BadOptionsExitWithTwo) {
  ScopedTempDir dir;
  // RunCheck always puts --dir and a folder first, so the trailing "--dir" here has no value, as
  // "--html" has none; 0 and 99999 are rejected as connect limits.
  for (const char* args : {"--bogus", "--connect-ms 0", "--connect-ms 99999", "--html", "--dir"}) {
    SCOPED_TRACE(args);
    CheckRun run = RunCheck(dir.path(), args);
    EXPECT_EQ(run.status, 2);
  }
}

}  // namespace

namespace {

// Mode 3: the handshake with the built-in CA, the certificate's dates.
TEST(VekcheckTest, TlsHostIsJudgedByItsCertificate) {
  struct TlsCase {
    const char* cert;
    const char* expected;
  };
  const TlsCase cases[] = {
      {"server", "OK   host: main 127.0.0.1:"},
      {"expired", "WARN host: main 127.0.0.1:"},
      {"other-server", "FAIL host: main 127.0.0.1:"},
  };
  const std::string tls = TLS_DATA_DIR;
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(c.cert);
    // LiveTill supplies the pad and the folder; its own echo host is replaced below by a TLS host
    // started per certificate.
    LiveTill t;
    ASSERT_TRUE(t.Start());
    ScopedTempDir tls_dir;
    testkit::Process host;
    // The port file name is relative; WaitForNumberFile reads it from tls_dir, the folder given as
    // the third argument.
    ASSERT_TRUE(host.Start(HOSTSIM_FILE,
                           {"--tls", "--cert", tls + "/" + c.cert + ".pem", "--key", tls + "/" + c.cert + ".key",
                            "--port-file", "port.txt", "--do", "echo", "--idle-exit", "200", "--quiet"},
                           tls_dir.path()));
    int port = testutil::WaitForNumberFile(tls_dir.File("port.txt"), 10000);
    ASSERT_GT(port, 0);
    // With COMM_MODE=3 the host check does a handshake against the built-in CA: "server" passes,
    // "expired" is only a WARN and "other-server" fails.
    t.till.Edit("comm.ini", "COMM_MODE=", "COMM_MODE=3");
    Hosts(t.till, std::to_string(port), "");
    CheckRun run = RunCheck(t.till.path());
    std::string host_line;
    // The last line that mentions " host: " is the one judged.
    for (const std::string& line : run.lines)
      if (line.find(" host: ") != std::string::npos) host_line = line;
    EXPECT_EQ(host_line.rfind(c.expected, 0), 0u) << host_line;
    EXPECT_NE(host_line.find("certificate"), std::string::npos) << host_line;
  }
}

}  // namespace

namespace {

// What the next call runs first, from pos.ini's dates and switches.
TEST(VekcheckTest, DatesTellWhatTheNextCallDoesFirst) {
  const std::string today = testkit::Today();
  struct DateCase {
    std::vector<std::string> keys;
    const char* expected;
  };
  const DateCase cases[] = {
      {{"autologin=0"}, "OK   dates: automatic sign-on and settlement off"},
      {{"autologin=1", "LoginDate=" + today, "gbIssignon=1", "SettleDate=" + today}, "signed on and settled today"},
      {{"autologin=1", "LoginDate=" + today, "gbIssignon=1", "SettleDate=20240101"}, "settle, then sign on"},
      {{"autologin=1", "LoginDate=" + today, "gbIssignon=2", "SettleDate=" + today}, "does sign on first"},
      {{"autologin=1", "LoginDate=20991231", "gbIssignon=1", "SettleDate=" + today},
       "WARN dates: sign-on or settlement date 20991231 lies after today"},
  };
  for (const DateCase& c : cases) {
    // The trace names each case by its first and last key.
    SCOPED_TRACE(c.keys.front() + " " + c.keys.back());
    Till till;
    // The part of kv up to and including '=' is the line start that Edit replaces, e.g.
    // "LoginDate=" for "LoginDate=20991231".
    for (const std::string& kv : c.keys) till.Edit("pos.ini", kv.substr(0, kv.find('=') + 1), kv);
    // No host or pad simulator runs here, so only the dates line is read; --connect-ms 100 comes
    // after RunCheck's own 2000.
    CheckRun run = RunCheck(till.path(), "--connect-ms 100");
    std::string line;
    for (const std::string& l : run.lines)
      if (l.find(" dates: ") != std::string::npos) line = l;
    // A substring match lets most cases give only the tail of the dates line.
    EXPECT_NE(line.find(c.expected), std::string::npos) << line;
  }
}

}  // namespace
