// pinpadsim run as the real program; the test plays the engine on the
// pad's pseudo-terminal, reached through the COM1 link the pad makes.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "testkit.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using testutil::Hex;
using testutil::HexOf;
using testutil::Unhex;

constexpr char kFs = 0x1c;

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }
void SleepMs(int ms) { platform::SystemClock()->SleepMs(ms); }

// Script text with Chinese in it: the program takes its command line as
// UTF-8, whatever the execution character set of this file.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string Fs(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(kFs);
    out += fields[i];
  }
  return out;
}

std::vector<std::string> Split(const std::string& body) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t pos = body.find(kFs, start);
    out.push_back(body.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return out;
    start = pos + 1;
  }
}

// The engine's frame, built here on its own so that a fault in the pad's
// codec cannot hide behind the same fault in the test.
std::string Frame(const std::string& payload) {
  std::string f = "\x02";
  f.push_back(static_cast<char>(payload.size() >> 8));
  f.push_back(static_cast<char>(payload.size() & 0xff));
  f += payload;
  f.push_back('\x03');
  unsigned char lrc = 0;
  for (size_t i = 1; i < f.size(); ++i) lrc ^= static_cast<unsigned char>(f[i]);
  f.push_back(static_cast<char>(lrc));
  return f;
}

std::string Payload(int path, const std::string& body, const std::string& id = "101010") {
  return std::string(1, static_cast<char>(path)) + "\x01" + id + body;
}

const std::string kLinkTest = Payload(0x01, "999\x1d");
// Purchase of 1.00 yuan, the engine's fields each followed by FS.
const std::string kRequest = Payload(0x03, Fs({"001", "", "", "", "000000000100", "消费", "", "", ""}));
std::string Instruction(const std::vector<std::string>& fields) {
  std::vector<std::string> f = fields;
  f.push_back("");
  return Payload(0x03, Fs(f));
}
const std::string k998 = Instruction({"998", "100000000000042", "10000001", "测试商户", "", "20240102030405001234"});
const std::string k994 = Instruction({"994", "000001"});
const std::string k991 = Instruction({"991", "000001"});

// A frame as the engine's side read it.
struct Got {
  std::string wire;
  bool complete = false;  // STX, length and that many bytes more came
  int path = -1;
  std::string id, body;
  int etx = -1;
  bool lrc_ok = false;
};

// One pinpadsim in a folder of its own, linked there as COM1, and the
// engine's end of the line opened through that link.
class PadSim {
 public:
  explicit PadSim(std::vector<std::string> args) {
    args.insert(args.end(), {"--link", "COM1", "--port-file", "ready", "--log", "pad.log"});
    EXPECT_TRUE(process_.Start(PINPADSIM_FILE, args, dir_.path(), dir_.File("stderr")));
    int64_t end = NowMs() + 10000;
    while (testutil::ReadFile(dir_.File("ready")).empty() && NowMs() < end) {
      if (process_.Wait(0)) break;
      SleepMs(10);
    }
    EXPECT_TRUE(Open()) << "pinpadsim did not make COM1: " << testutil::ReadFile(dir_.File("stderr"));
  }
  ~PadSim() {
    process_.Stop();
    if (fd_ >= 0) close(fd_);
  }

  // Opens COM1 raw, as the engine's port set-up leaves it.
  bool Open() {
    if (fd_ >= 0) close(fd_);
    fd_ = open(dir_.File("COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t;
    if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(fd_, TCSANOW, &t) == 0;
  }

  // Writes all bytes within 5 s.
  bool SendRaw(const std::string& bytes) {
    size_t done = 0;
    int64_t end = NowMs() + 5000;
    while (done < bytes.size() && NowMs() < end) {
      ssize_t w = write(fd_, bytes.data() + done, bytes.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
      } else {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 50);
      }
    }
    return done == bytes.size();
  }
  bool Send(const std::string& payload) {
    traffic_.push_back("rx " + HexOf(Frame(payload)));
    return SendRaw(Frame(payload));
  }

  // Up to `n` bytes within `ms`.
  std::string Read(size_t n, int ms) {
    std::string got;
    int64_t end = NowMs() + ms;
    while (got.size() < n) {
      int64_t left = end - NowMs();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) break;
      char buf[8192];
      ssize_t r = read(fd_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }

  Got ReadFrame(int ms = 5000) {
    Got g;
    g.wire = Read(3, ms);
    if (g.wire.size() < 3 || g.wire[0] != '\x02') return g;
    size_t n =
        (static_cast<size_t>(static_cast<unsigned char>(g.wire[1])) << 8) | static_cast<unsigned char>(g.wire[2]);
    g.wire += Read(n + 2, ms);
    if (g.wire.size() != n + 5) return g;
    g.complete = true;
    traffic_.push_back("tx " + HexOf(g.wire));
    g.etx = static_cast<unsigned char>(g.wire[3 + n]);
    unsigned char lrc = 0;
    for (size_t i = 1; i < 4 + n; ++i) lrc ^= static_cast<unsigned char>(g.wire[i]);
    g.lrc_ok = lrc == static_cast<unsigned char>(g.wire[4 + n]);
    if (n >= 8) {
      g.path = static_cast<unsigned char>(g.wire[3]);
      g.id = g.wire.substr(5, 6);
      g.body = g.wire.substr(11, n - 8);
    }
    return g;
  }

  // True when nothing comes within `ms`.
  bool Silent(int ms) { return Read(1, ms).empty(); }

  std::string Log() const { return testutil::ReadFile(dir_.File("pad.log")); }
  std::string PortFile() const { return testutil::ReadFile(dir_.File("ready")); }
  std::string Dir() const { return dir_.path(); }
  int fd() const { return fd_; }
  // Frames both ways as the pad's log names them: "rx HEX" for what the
  // test sent, "tx HEX" for what it read.
  const std::vector<std::string>& traffic() const { return traffic_; }

  // CPU time the program has used, in clock ticks.
  long CpuTicks() const {
    std::string stat = testutil::ReadFile("/proc/" + std::to_string(process_.pid()) + "/stat");
    size_t pos = stat.rfind(')');
    long utime = 0, stime = 0;
    if (pos == std::string::npos ||
        std::sscanf(stat.c_str() + pos + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) !=
            2)
      return -1;
    return utime + stime;
  }

  // The exit code once pinpadsim ended by itself within `ms`.
  std::optional<int> WaitExit(int ms) { return process_.Wait(ms); }
  // The exit code once pinpadsim ended on SIGTERM.
  std::optional<int> Stop() { return process_.Stop(); }

 private:
  testutil::ScopedTempDir dir_;
  testkit::Process process_;
  int fd_ = -1;
  std::vector<std::string> traffic_;
};

TEST(PinpadSimTest, PurchaseConversationFrameByFrame) {
  PadSim pad({"--quiet", "--do",
              U8(u8"host 6000000000 0200 AABB expect 6000000000 0210 CCDD; ack 00 交易成功; line FIRST; 994 3")});
  // Link test: ACK on path 02 with the caller's type and identifier.
  ASSERT_TRUE(pad.Send(kLinkTest));
  Got g = pad.ReadFrame();
  EXPECT_EQ(HexOf(g.wire), HexOf(Frame(std::string("\x02\x01") + "101010" + "\x06")));

  ASSERT_TRUE(pad.Send(kRequest));
  g = pad.ReadFrame();
  EXPECT_EQ(HexOf(g.wire), HexOf(Frame(Payload(0x03, Unhex("60000000000200aabb")))));

  ASSERT_TRUE(pad.Send(Payload(0x06, Unhex("60000000000210ccdd"))));
  g = pad.ReadFrame();
  EXPECT_EQ(HexOf(g.wire), HexOf(Frame(Payload(0x03, std::string("\x06") + kFs + "00" + kFs + "交易成功"))));

  // After the approval the engine checks the link and collects the data.
  ASSERT_TRUE(pad.Send(kLinkTest));
  EXPECT_EQ(pad.ReadFrame().path, 0x02);
  ASSERT_TRUE(pad.Send(k998));
  g = pad.ReadFrame();
  ASSERT_TRUE(g.complete && g.lrc_ok && g.etx == 3);
  std::vector<std::string> f = Split(g.body);
  ASSERT_EQ(f.size(), 57u);
  EXPECT_EQ(f[0], "\x06");
  EXPECT_EQ(f[1], "100000000000042");  // merchant, terminal and name of the request
  EXPECT_EQ(f[2], "10000001");
  EXPECT_EQ(f[3], "测试商户");
  EXPECT_EQ(f[8], "1234567890123456");
  EXPECT_EQ(f[10], "消费");
  EXPECT_EQ(f[13], "000001");  // trace: the first transaction
  EXPECT_EQ(f[14].size(), 10u);
  EXPECT_EQ(f[17], "000000000100");
  EXPECT_EQ(f[45], "000000000100");

  ASSERT_TRUE(pad.Send(k994));
  g = pad.ReadFrame();
  EXPECT_EQ(Split(g.body), (std::vector<std::string>{"\x06", "3", "FIRST", "签购单第2行", "签购单第3行"}));
  ASSERT_TRUE(pad.Send(k991));
  EXPECT_TRUE(pad.Silent(300));

  // Every frame both ways is in the log, in order, with its summary.
  std::string log = pad.Log();
  size_t pos = 0;
  for (const std::string& frame : pad.traffic()) {
    pos = log.find("\n" + frame + " ", pos);
    ASSERT_NE(pos, std::string::npos) << frame << " in\n" << log;
  }
  for (const char* part :
       {"path=01 type=01 id=101010 link-test", "request fields=001||||000000000100|\\xcf\\xfb\\xb7\\xd1|||",
        "host len=9", "# host reply as expected", "ack code=00", "998-answer count=57", "994-answer count=3 lines=3",
        "991 fields=991|000001|"})
    EXPECT_NE(log.find(part), std::string::npos) << part << " in\n" << log;

  EXPECT_EQ(pad.Stop(), 0);
  struct stat st;
  EXPECT_NE(lstat((pad.Dir() + "/COM1").c_str(), &st), 0) << "the link outlives the pad";
}

// One script line per transaction, the last one for every later
// transaction. Each row is one transaction: what the engine sends in turn,
// and what comes back for each.
TEST(PinpadSimTest, ScriptLinesPlayTransactionsInTurn) {
  struct Want {
    int path = 0x03;  // -1: nothing comes
    std::string body;
    std::string id = "101010";
    int etx = 3;
    bool lrc_ok = true;
    size_t fields = 0;  // > 0: the body's field count is checked, not the body
  };
  struct Exchange {
    std::string to_pad;
    Want want;
  };
  struct Row {
    std::string line;
    std::vector<Exchange> exchanges;
  };
  const std::string nak51 = std::string("\x15") + kFs + "51" + kFs + "余额不足";
  const std::string ack00 = std::string("\x06") + kFs + "00" + kFs;
  const Want none{-1, "", "", 0, false};
  const std::vector<Row> rows = {
      {U8(u8"nak 51 余额不足"), {{kRequest, {0x03, nak51}}}},
      {"nak 51 \"a; b\"", {{kRequest, {0x03, std::string("\x15") + kFs + "51" + kFs + "a; b"}}}},
      // A frame that may already be approved, then nothing.
      {"host 0200 path=55", {{kRequest, {0x55, Unhex("0200")}}, {"", none}}},
      {"send 0102 path=55; send 0304", {{kRequest, {0x55, Unhex("0102")}}, {"", {0x03, Unhex("0304")}}}},
      {"ack 00 lrc=bad", {{kRequest, {0x03, ack00, "101010", 3, false}}}},
      {"ack 00 etx=00", {{kRequest, {0x03, ack00, "101010", 0x00, true}}}},
      {"ack 00 id=999999", {{kRequest, {0x03, ack00, "999999"}}}},
      {"ack 00 path=02 pad=20", {{kRequest, {0x02, ack00 + "0000000"}}}},
      {"ack 00; 998 56,nak:W8,silent",
       {{kRequest, {0x03, ack00}},
        {k998, {0x03, "", "101010", 3, true, 56}},
        {k998, {0x03, std::string("\x15") + kFs + "W8" + kFs}},
        {k998, none}}},
      {"ack 00; 994 nak,4/2,0,-1; line A; f998 9 9990001111222233; 998 9",
       {{kRequest, {0x03, ack00}},
        {k994, {0x03, std::string("\x15") + kFs + "96" + kFs}},
        {k994, {0x03, Fs({"\x06", "4", "A", "签购单第2行"})}},
        {k994, {0x03, Fs({"\x06", "0"})}},
        {k994, {0x03, Fs({"\x06", "-1"})}},
        {k998,
         {0x03, Fs({"\x06", "100000000000042", "10000001", "测试商户", "", "08880000", "08890000", "",
                    "9990001111222233"})}}}},
      {"wait 300; ack 00", {{kRequest, {0x03, ack00}}}},
  };
  std::vector<std::string> args = {"--quiet"};
  for (const Row& r : rows) args.insert(args.end(), {"--do", r.line});
  PadSim pad(args);

  const size_t runs = rows.size() + 1;
  for (size_t i = 0; i < runs; ++i) {
    const Row& r = rows[std::min(i, rows.size() - 1)];
    SCOPED_TRACE("transaction " + std::to_string(i + 1) + ": " + r.line);
    bool waits = r.line.rfind("wait", 0) == 0;
    for (const Exchange& x : r.exchanges) {
      if (!x.to_pad.empty()) {
        ASSERT_TRUE(pad.Send(x.to_pad));
      }
      // A scripted wait holds the answer back: nothing in its first part.
      if (waits && x.want.path >= 0) {
        EXPECT_TRUE(pad.Silent(200)) << "answered before the scripted wait";
        waits = false;
      }
      if (x.want.path < 0) {
        EXPECT_TRUE(pad.Silent(300));
        continue;
      }
      Got g = pad.ReadFrame();
      ASSERT_TRUE(g.complete) << Hex(g.wire);
      EXPECT_EQ(g.path, x.want.path);
      EXPECT_EQ(g.id, x.want.id);
      EXPECT_EQ(g.etx, x.want.etx);
      EXPECT_EQ(g.lrc_ok, x.want.lrc_ok);
      if (x.want.fields > 0) {
        EXPECT_EQ(Split(g.body).size(), x.want.fields);
      } else {
        EXPECT_EQ(Hex(g.body), Hex(x.want.body));
      }
    }
    EXPECT_TRUE(pad.Silent(50)) << "more than scripted";
  }
  EXPECT_EQ(pad.Stop(), 0);
}

// Whatever comes from the engine's side is judged, logged and survived:
// the pad still answers the next good frame.
TEST(PinpadSimTest, BadFramesFromTheEngineAreLoggedAndDropped) {
  std::string bad_lrc = Frame(kLinkTest);
  bad_lrc.back() ^= 0x5a;
  std::string bad_etx = Frame(kLinkTest);
  bad_etx[bad_etx.size() - 2] = '\x00';
  const std::string big = Payload(0x07, std::string(4096 - 8, 'x'));
  // 64 KiB of noise with frame starts, lengths of every size and truncated
  // frames in it.
  std::string blob;
  uint32_t x = 12345;
  for (int i = 0; i < 65536; ++i) {
    x = x * 1103515245 + 12345;
    blob.push_back(static_cast<char>(i % 97 == 0 ? 0x02 : x >> 24));
  }
  struct Case {
    std::string bytes;
    std::string log;  // the line the pad writes
    int pause_ms;     // before the good frame
  };
  const std::vector<Case> cases = {
      {"garbage", "rx-noise " + HexOf("garbage"), 0},
      {Unhex("021001"), "rx-bad 021001 length above 4096", 0},
      {Unhex("02ffff") + "xyz", "rx-bad 02ffff length above 4096\nrx-noise 78797a", 0},
      {bad_lrc, "rx-bad " + HexOf(bad_lrc) + " bad LRC", 0},
      {bad_etx, "rx-bad " + HexOf(bad_etx) + " no ETX", 0},
      {Unhex("020010") + "abc", "rx-bad 020010616263 cut short", 700},
      {Frame("abc"), "rx " + HexOf(Frame("abc")) + " short len=3", 0},
      {Frame(big), "rx " + HexOf(Frame(big)) + " path=07 type=01 id=101010 other len=4088", 0},
      {blob, "", 700},
  };
  PadSim pad({"--quiet"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ASSERT_TRUE(pad.SendRaw(c.bytes));
    SleepMs(c.pause_ms);
    pad.Read(1 << 20, 100);  // whatever the noise made the pad say
    ASSERT_TRUE(pad.Send(kLinkTest));
    Got g = pad.ReadFrame();
    EXPECT_EQ(g.path, 0x02);
    EXPECT_EQ(g.body, "\x06");
    if (!c.log.empty()) {
      EXPECT_NE(pad.Log().find("\n" + c.log + "\n"), std::string::npos) << pad.Log();
    }
  }
  EXPECT_EQ(pad.Stop(), 0);
}

// After a hang-up the engine's writes fail at once; then the pad is back on
// a new pseudo-terminal behind the same link.
TEST(PinpadSimTest, HangUpFailsTheEnginesWritesThenComesBack) {
  PadSim pad({"--quiet", "--do", "ack 00; 998 full+hangup:400", "--do", "hangup 800; bytes 41; ack 00"});
  auto wait_back = [&](const std::string& before) {
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) {
      failed = write(pad.fd(), "x", 1) < 0 && errno == EIO;
      SleepMs(10);
    }
    EXPECT_TRUE(failed) << "the engine can still write";
    int64_t end = NowMs() + 5000;
    while (pad.PortFile() == before && NowMs() < end) SleepMs(20);
    EXPECT_NE(pad.PortFile(), before);
    return pad.Open();
  };
  std::string port = pad.PortFile();
  ASSERT_TRUE(pad.Send(kRequest));
  ASSERT_EQ(pad.ReadFrame().path, 0x03);
  ASSERT_TRUE(pad.Send(k998));
  EXPECT_EQ(Split(pad.ReadFrame().body).size(), 57u);
  ASSERT_TRUE(wait_back(port));

  // A hang-up step holds the rest of the line until the port is back, and
  // the pad waits for that without spinning.
  port = pad.PortFile();
  long ticks = pad.CpuTicks();
  ASSERT_TRUE(pad.Send(kRequest));
  ASSERT_TRUE(wait_back(port));
  EXPECT_LT(pad.CpuTicks() - ticks, sysconf(_SC_CLK_TCK) / 4) << "CPU time while the port was down";
  EXPECT_EQ(pad.Read(1, 2000), "A");
  EXPECT_EQ(pad.ReadFrame().body, std::string("\x06") + kFs + "00" + kFs);
  std::string log = pad.Log();
  EXPECT_NE(log.find("# hang-up: port closed for 400 ms"), std::string::npos) << log;
  EXPECT_NE(log.find("# hang-up: port closed for 800 ms"), std::string::npos) << log;
  port = pad.PortFile();
  EXPECT_NE(log.find("# port " + port.substr(0, port.size() - 1) + " back"), std::string::npos) << log;
  EXPECT_NE(log.find("\ntx-raw 41\n"), std::string::npos) << log;
  EXPECT_EQ(pad.Stop(), 0);
}

// Ends without a signal (wine cannot send one), with the status that says
// whether the host replies were as expected.
TEST(PinpadSimTest, ExitsByItself) {
  {
    PadSim pad({"--quiet", "--idle-exit", "0.5"});
    EXPECT_FALSE(pad.WaitExit(300).has_value()) << "gone before its idle limit";
    EXPECT_EQ(pad.WaitExit(5000), 0);
  }
  {
    PadSim pad({"--quiet", "--max-transactions", "1", "--linger", "0.3"});
    SleepMs(600);  // no transaction yet: it stays
    ASSERT_TRUE(pad.Send(kRequest));
    EXPECT_EQ(pad.ReadFrame().path, 0x03);
    EXPECT_EQ(pad.WaitExit(5000), 0);
    EXPECT_NE(pad.Log().find("# exiting (all transactions done), 1 transactions"), std::string::npos);
  }
  {
    PadSim pad({"--quiet", "--idle-exit", "0.3", "--do", "host 01 expect 02; ack 00"});
    ASSERT_TRUE(pad.Send(kRequest));
    EXPECT_EQ(pad.ReadFrame().body, "\x01");
    ASSERT_TRUE(pad.Send(Payload(0x06, "\x03")));
    EXPECT_EQ(pad.ReadFrame().body, std::string("\x06") + kFs + "00" + kFs);
    EXPECT_EQ(pad.WaitExit(5000), 3);
    EXPECT_NE(pad.Log().find("# host reply differs: want 02, got 03"), std::string::npos);
  }
}

// A pad that hung up must not come back on a COM name that a later pad
// (or a test resetting its ports) took meanwhile, and must not outlive its
// test when it cannot come back at all.
TEST(PinpadSimTest, HungUpPadLeavesTakenLinksAndEnds) {
  auto hang_up = [](PadSim& pad) {
    EXPECT_TRUE(pad.Send(kLinkTest));
    EXPECT_EQ(pad.ReadFrame().body, "\x06");
    for (int i = 0; i < 500 && pad.Log().find("# hang-up: port closed") == std::string::npos; ++i) SleepMs(10);
    ASSERT_NE(pad.Log().find("# hang-up: port closed"), std::string::npos) << pad.Log();
  };
  struct stat st;
  {
    PadSim pad({"--quiet", "--link-test", "ack+hangup:300"});
    hang_up(pad);
    // The link went with the port, so nothing points at a freed device.
    EXPECT_NE(lstat((pad.Dir() + "/COM1").c_str(), &st), 0);
    ASSERT_EQ(symlink("/nonexistent/elsewhere", (pad.Dir() + "/COM1").c_str()), 0);
    EXPECT_EQ(pad.WaitExit(10000), 0) << pad.Log();
    EXPECT_NE(pad.Log().find("# exiting (links taken)"), std::string::npos) << pad.Log();
    char target[256] = {};
    EXPECT_GT(readlink((pad.Dir() + "/COM1").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/nonexistent/elsewhere");
  }
  {
    // The port file cannot be written again (its name is now a folder):
    // the port stays down and the idle limit still ends the pad.
    PadSim pad({"--quiet", "--link-test", "ack+hangup:300", "--idle-exit", "1"});
    hang_up(pad);
    ASSERT_EQ(unlink((pad.Dir() + "/ready").c_str()), 0);
    ASSERT_EQ(mkdir((pad.Dir() + "/ready").c_str(), 0755), 0);
    EXPECT_EQ(pad.WaitExit(15000), 0) << pad.Log();
    EXPECT_NE(pad.Log().find("# port not back: cannot write ready"), std::string::npos) << pad.Log();
    EXPECT_NE(pad.Log().find("# exiting (idle)"), std::string::npos) << pad.Log();
    EXPECT_NE(lstat((pad.Dir() + "/COM1").c_str(), &st), 0) << "a link left to a closed port";
  }
}

TEST(PinpadSimTest, LinkTestAnswerFollowsTheOption) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"ack", "\x06"}, {"nak", "\x15"}, {"silent", ""}};
  for (const auto& [option, body] : cases) {
    SCOPED_TRACE(option);
    PadSim pad({"--quiet", "--link-test", option});
    ASSERT_TRUE(pad.Send(kLinkTest));
    if (body.empty()) {
      EXPECT_TRUE(pad.Silent(300));
      continue;
    }
    Got g = pad.ReadFrame();
    EXPECT_EQ(g.path, 0x02);
    EXPECT_EQ(g.id, "101010");
    EXPECT_EQ(g.body, body);
  }
}

TEST(PinpadSimTest, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {"--do", ""},
      {"--do", "frobnicate"},
      {"--do", "host"},
      {"--do", "host zz"},
      {"--do", "host 01 expect 0"},
      {"--do", "ack"},
      {"--do", "ack 00 path=1"},
      {"--do", "ack 00 id=12345"},
      {"--do", "ack 00 lrc=worse"},
      {"--do", "send 01 pad=7"},
      {"--do", "wait"},
      {"--do", "wait -1"},
      {"--do", "hangup 1 2"},
      {"--do", "998 58"},
      {"--do", "998 0"},
      {"--do", "998 full+later"},
      {"--do", "994 full"},
      {"--do", "994 3/x"},
      {"--do", "f998 58 x"},
      {"--do", "nak 51 \"open"},
      {"--do", "ack 00", "--do", "bytes"},
      {"--link-test", "maybe"},
      {"--baud", "19200", "--link", "COM1"},
      {"--device", "/dev/null", "--link", "COM1"},
      {"--idle-exit", "0"},
      {"--bogus"},
  };
  testutil::ScopedTempDir dir;
  testutil::ExpectRefused(PINPADSIM_FILE, "pinpadsim", dir.path(), cases);
  // A link never replaces what is not a link.
  testutil::WriteFile(dir.File("COM2"), "mine");
  testkit::Process pad;
  ASSERT_TRUE(pad.Start(PINPADSIM_FILE, {"--link", "COM2"}, dir.path(), dir.File("stderr")));
  EXPECT_EQ(pad.Wait(10000), 1);
  EXPECT_EQ(testutil::ReadFile(dir.File("COM2")), "mine");
}

}  // namespace
