// The PIN pad link over real ports: a fake pad on the far end of each port
// (see pad_port_bench.h), COM entries of a scratch current directory that
// stay dangling where no pad is, and pos.ini and vekrdx.log beside them.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/pad_frame.h"
#include "carvex/wpinpad.h"
#include "common/log.h"
#include "pad_port_bench.h"
#include "platform/clock.h"
#include "testutil.h"

namespace {

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

std::string Frame(const std::string& payload) {
  std::vector<uint8_t> out(payload.size() + carvex::kPadFrameOverhead);
  carvex::BuildPadFrame(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()), out.data());
  return std::string(out.begin(), out.end());
}

const char kPackId[] = "123456";
const uint8_t kPackType = 0x21;

// A frame from the pad: path 0x02, PACK_TYPE, `id`, `body`.
std::string PadFrame(const std::string& id, const std::string& body) {
  return Frame(std::string("\x02") + static_cast<char>(kPackType) + id + body);
}
const std::string kAck = PadFrame(kPackId, "\x06");
const std::string kNak = PadFrame(kPackId,
                                  "\x15\x1c"
                                  "99\x1c");

// Order in which pads saw their first frame, across all pads of a test.
std::atomic<int> g_first_frame_order{0};

// A pad on the far end of a port: it takes the frames the port sends and
// answers each with the bytes `answer` gives (nothing when empty). With
// `repeat_ms` it sends its last answer again and again.
class FakePad {
 public:
  using Answer = std::function<std::string(const std::string& payload)>;
  FakePad(padtest::FarEnd* end, Answer answer, int repeat_ms = 0)
      : end_(end), answer_(std::move(answer)), repeat_ms_(repeat_ms), thread_([this] { Run(); }) {}
  ~FakePad() {
    stop_ = true;
    thread_.join();
  }

  std::vector<std::string> payloads() {
    std::lock_guard<std::mutex> lock(mu_);
    return payloads_;
  }
  int first_frame_order() const { return first_order_; }

 private:
  void Run() {
    std::string in;
    std::string last_answer;
    int64_t next_repeat = 0;
    while (!stop_) {
      in += end_->ReadSome(10);
      for (;;) {
        size_t stx = in.find('\x02');
        if (stx == std::string::npos) {
          in.clear();
          break;
        }
        in.erase(0, stx);
        if (in.size() < 3) break;
        size_t n = (static_cast<uint8_t>(in[1]) << 8) | static_cast<uint8_t>(in[2]);
        if (in.size() < n + carvex::kPadFrameOverhead) break;
        std::string payload = in.substr(3, n);
        in.erase(0, n + carvex::kPadFrameOverhead);
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (payloads_.empty()) first_order_ = ++g_first_frame_order;
          payloads_.push_back(payload);
        }
        last_answer = answer_(payload);
        if (!last_answer.empty()) end_->Send(last_answer);
        next_repeat = NowMs() + repeat_ms_;
      }
      if (repeat_ms_ > 0 && !last_answer.empty() && NowMs() >= next_repeat) {
        end_->Send(last_answer);
        next_repeat = NowMs() + repeat_ms_;
      }
    }
  }

  padtest::FarEnd* end_;
  Answer answer_;
  int repeat_ms_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> payloads_;
  int first_order_ = 0;
  std::thread thread_;
};

FakePad::Answer Always(const std::string& bytes) {
  return [bytes](const std::string&) { return bytes; };
}

// True when every piece occurs in `text`, each after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& p : pieces) {
    size_t found = text.find(p, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << p;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

class PadLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    bench_ = padtest::MakePortBench(&why);
    if (!bench_) GTEST_SKIP() << why;
    common::Logger& log = common::LibraryLog();
    saved_levels_[0] = log.message_level();
    saved_levels_[1] = log.dump_level();
    log.set_levels(common::kDebug, common::kDebug);
    settings_.pack_type = kPackType;
    std::memcpy(settings_.pack_id, kPackId, 6);
    settings_.timeout_other = 1;
  }
  void TearDown() override {
    carvex::ClosePinpadPort(port_);
    if (bench_) common::LibraryLog().set_levels(saved_levels_[0], saved_levels_[1]);
  }

  padtest::FarEnd* Attach(int number) {
    padtest::FarEnd* end = bench_->Attach(number);
    EXPECT_NE(end, nullptr) << "COM" << number;
    return end;
  }

  // Everything the far end receives within `timeout_ms`, up to `n` bytes.
  static std::string Collect(padtest::FarEnd* end, size_t n, int timeout_ms) {
    std::string got;
    int64_t deadline = NowMs() + timeout_ms;
    while (got.size() < n && NowMs() < deadline) got += end->ReadSome(static_cast<int>(deadline - NowMs()));
    return got;
  }

  int Receive(std::string* payload, int seconds) {
    std::vector<uint8_t> out(carvex::kPadMaxPayload);
    uint16_t len = 0;
    int r = carvex::PinpadReceive(port_, out.data(), &len, seconds);
    payload->assign(out.begin(), out.begin() + (r == 0 ? len : 0));
    return r;
  }

  static std::string Log() { return testutil::ReadFile("vekrdx.log"); }

  std::unique_ptr<padtest::PortBench> bench_;
  platform::SerialPort port_;  // the port under test, closed before the bench goes
  carvex::PadSettings settings_;
  int saved_levels_[2] = {3, 3};
};

TEST_F(PadLinkTest, SendDropsWaitingInputAndWritesOneFrame) {
  padtest::FarEnd* far = Attach(3);
  ASSERT_TRUE(carvex::OpenPinpadPort(port_, "COM3", 9600, 8, 0, 1));
  // A whole frame and some junk from before wait unread in the port.
  const std::string stale = Frame("stale") + "\x55\x55";
  ASSERT_TRUE(far->Send(stale));
  ASSERT_TRUE(far->WaitQueued(stale.size()));

  EXPECT_EQ(carvex::PinpadSend(port_, reinterpret_cast<const uint8_t*>("hi"), 2), 0);
  EXPECT_EQ(testutil::Hex(Collect(far, 7, 5000)), "02 00 02 68 69 03 00");
  ASSERT_TRUE(far->Send(Frame("fresh")));
  std::string payload;
  EXPECT_EQ(Receive(&payload, 1), 0);
  EXPECT_EQ(payload, "fresh");
  EXPECT_TRUE(InOrder(Log(), {"向串口发送数据len[2]:", "68 69", "成功接收串口数据len[5]:", "66 72 65 73 68"}));
}

TEST_F(PadLinkTest, SendRefusesWhatCannotGoOut) {
  padtest::FarEnd* far = Attach(3);
  ASSERT_TRUE(carvex::OpenPinpadPort(port_, "COM3", 9600, 8, 0, 1));
  std::vector<uint8_t> big(carvex::kPadMaxPayload + 1, 'x');
  EXPECT_EQ(carvex::PinpadSend(port_, big.data(), static_cast<int>(big.size())), 255);
  EXPECT_EQ(far->ReadSome(200), "");
  // The largest payload goes out whole.
  std::string wire;
  std::thread pad([&] { wire = Collect(far, carvex::kPadMaxPayload + 5, 10000); });
  EXPECT_EQ(carvex::PinpadSend(port_, big.data(), carvex::kPadMaxPayload), 0);
  pad.join();
  EXPECT_EQ(wire.size(), size_t{carvex::kPadMaxPayload + 5});

  carvex::ClosePinpadPort(port_);
  EXPECT_FALSE(carvex::PinpadPortIsOpen(port_));
  EXPECT_EQ(carvex::PinpadSend(port_, big.data(), 1), 255);
  // A closed port is not waited on: these limits lie beyond the test's own.
  std::string payload;
  EXPECT_EQ(Receive(&payload, testutil::kBeyondTestLimitMs / 1000), -1);
  uint8_t byte;
  EXPECT_FALSE(carvex::PinpadReadTimed(port_, &byte, 1, testutil::kBeyondTestLimitMs));
}

TEST_F(PadLinkTest, ReceiveChecksTheFrame) {
  padtest::FarEnd* far = Attach(2);
  const std::string good = Frame("hello");
  std::string bad_lrc = good;
  bad_lrc.back() ^= 0x01;
  std::string no_etx = good;
  no_etx[8] = 0x7F;
  std::string full(carvex::kPadMaxPayload, '\0');
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>(i * 7);
  struct Case {
    const char* what;
    std::string wire;
    int result;
    std::string payload;
  };
  const Case cases[] = {
      {"good", good, 0, "hello"},
      {"junk before STX", std::string("\x00\xff\x03", 3) + good, 0, "hello"},
      {"wrong LRC", bad_lrc, -5, ""},
      {"no ETX", no_etx, -4, ""},
      {"4096 bytes", Frame(full), 0, full},
      {"4097 bytes", std::string("\x02\x10\x01", 3) + "P" + std::string(4096, 'q') + "\x03\x00", -6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(carvex::OpenPinpadPort(port_, "COM2", 115200, 8, 0, 1));
    std::thread pad([&] { far->Send(c.wire); });
    std::string payload;
    EXPECT_EQ(Receive(&payload, 1), c.result);
    EXPECT_TRUE(payload == c.payload);
    if (c.result == -6) {
      // Refused after the length: the payload is still in the port.
      uint8_t next = 0;
      EXPECT_TRUE(carvex::PinpadReadTimed(port_, &next, 1, 1000));
      EXPECT_EQ(next, 'P');
    }
    carvex::ClosePinpadPort(port_);
    pad.join();
  }
}

// A silent pad is given up after 2 * T + 1 half-second attempts; a byte of
// junk starts them again. (The exact limits are checked on the fake clock
// in the frame reader's tests; here the real port.)
TEST_F(PadLinkTest, ReceiveWaitsForTheFrame) {
  padtest::FarEnd* far = Attach(2);
  ASSERT_TRUE(carvex::OpenPinpadPort(port_, "COM2", 9600, 8, 0, 1));
  std::string payload;
  EXPECT_EQ(Receive(&payload, 1), -1);

  // T = 4: 4.5 s of silence at most, 8 s in all. The frame comes 5.5 s
  // after the start, which only the junk at 2 s makes in time; each step
  // has a second or more to spare on a busy machine.
  std::thread pad([&] {
    platform::SystemClock()->SleepMs(2000);
    far->Send("\x7f");
    platform::SystemClock()->SleepMs(3500);
    far->Send(Frame("late"));
  });
  EXPECT_EQ(Receive(&payload, 4), 0);
  EXPECT_EQ(payload, "late");
  pad.join();
}

TEST_F(PadLinkTest, LinkTestAnswers) {
  const std::string link_test = std::string(
      "\x01\x21"
      "123456"
      "999\x1d");
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // sent in turn, one after the other
    int repeat_ms;
    int result;
  };
  const Case cases[] = {
      {"ACK", {kAck}, 0, 0},
      {"NAK", {kNak}, 0, -1},
      {"header without a body", {PadFrame(kPackId, "")}, 0, -1},
      {"another call's answer first", {PadFrame("999999", "\x06"), kAck}, 0, 0},
      {"an answer too short for the header first",
       {Frame("\x02\x21"
              "12"),
        kAck},
       0,
       0},
      {"silence", {}, 0, -2},
      {"another call's answers without end", {PadFrame("999999", "\x06")}, 300, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    padtest::FarEnd* far = Attach(2);
    std::string answer;
    for (const std::string& a : c.answers) answer += a;
    FakePad pad(far, Always(answer), c.repeat_ms);
    ASSERT_TRUE(carvex::OpenPinpadPort(port_, "COM2", 9600, 8, 0, 1));
    // Ends that hang would meet the test's own limit; how long the silent
    // ones take is checked on the fake clock in the frame reader's tests.
    EXPECT_EQ(carvex::PinpadLinkTest(port_, settings_), c.result);
    std::vector<std::string> seen = pad.payloads();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(testutil::Hex(seen[0]), testutil::Hex(link_test));
    carvex::ClosePinpadPort(port_);
  }
  EXPECT_TRUE(InOrder(Log(), {"收到的数据ID不一致,PACK_ID=[123456],recv PACK_ID=[999999]",
                              "收到的数据ID一致,PACK_ID[123456]==recv PACK_ID[123456]!"}));
}

TEST_F(PadLinkTest, ScanGoesFromTheConfiguredPortToCom1) {
  testutil::WriteFile("pos.ini", "[TERMINF]\r\nPIN_COM=5\r\nPIN_BAND=0\r\n[OTHER]\r\nX=1\r\n");
  FakePad refusing(Attach(5), Always(kNak));
  FakePad pad(Attach(1), Always(kAck));
  settings_.port = 5;
  EXPECT_EQ(carvex::OpenPinpad(port_, settings_), 0);
  EXPECT_EQ(settings_.port, 1);
  EXPECT_TRUE(carvex::PinpadPortIsOpen(port_));
  ASSERT_EQ(refusing.payloads().size(), 1u);
  ASSERT_EQ(pad.payloads().size(), 1u);
  EXPECT_LT(refusing.first_frame_order(), pad.first_frame_order());
  EXPECT_EQ(testutil::ReadFile("pos.ini"), "[TERMINF]\r\nPIN_COM=1\r\nPIN_BAND=0\r\n[OTHER]\r\nX=1\r\n");
  EXPECT_TRUE(InOrder(Log(), {"PinBand=[0],PinXor=[0]", "打开串口成功", "发送99连接测试失败,iRet=[-1]", "打开串口成功",
                              "发送99连接测试成功"}));
}

TEST_F(PadLinkTest, PadFoundOnCom4IsWrittenBack) {
  testutil::WriteFile("pos.ini", "[TERMINF]\r\nPIN_COM=9\r\n[OTHER]\r\nX=1\r\n");
  FakePad pad(Attach(4), Always(kAck));
  settings_.port = 9;
  EXPECT_EQ(carvex::OpenPinpad(port_, settings_), 0);
  EXPECT_EQ(settings_.port, 4);
  EXPECT_EQ(testutil::ReadFile("pos.ini"), "[TERMINF]\r\nPIN_COM=4\r\n[OTHER]\r\nX=1\r\n");
  // The port stays open for the conversation.
  ASSERT_TRUE(carvex::PinpadPortIsOpen(port_));
  EXPECT_EQ(carvex::PinpadSend(port_, reinterpret_cast<const uint8_t*>("go"), 2), 0);
  for (int64_t end = NowMs() + 5000; pad.payloads().size() < 2 && NowMs() < end;) {
    platform::SystemClock()->SleepMs(10);
  }
  ASSERT_EQ(pad.payloads().size(), 2u);
  EXPECT_EQ(pad.payloads()[1], "go");
}

// The pad is found all the same when its port cannot be written back; the
// lost write is logged.
TEST_F(PadLinkTest, PadPortThatCannotBeWrittenBackIsLogged) {
  std::remove("pos.ini");
  FakePad pad(Attach(4), Always(kAck));
  settings_.port = 9;
  EXPECT_EQ(carvex::OpenPinpad(port_, settings_), 0);
  EXPECT_EQ(settings_.port, 4);
  EXPECT_TRUE(InOrder(Log(), {"发送99连接测试成功", "写配置文件[pos.ini]的[PIN_COM]失败,iRet=[-1]"}));
}

TEST_F(PadLinkTest, NoPortAnswers) {
  const std::string ini = "[TERMINF]\r\nPIN_COM=7\r\n[OTHER]\r\nX=1\r\n";
  testutil::WriteFile("pos.ini", ini);
  // The configured port is tried first and again when its turn comes.
  FakePad refusing(Attach(7), Always(kNak));
  settings_.port = 7;
  EXPECT_EQ(carvex::OpenPinpad(port_, settings_), -1);
  EXPECT_EQ(settings_.port, 7);
  EXPECT_FALSE(carvex::PinpadPortIsOpen(port_));
  EXPECT_EQ(refusing.payloads().size(), 2u);
  EXPECT_EQ(testutil::ReadFile("pos.ini"), ini);
  EXPECT_TRUE(InOrder(Log(), {"发送99连接测试失败,iRet=[-1]", "发送99连接测试失败,iRet=[-1]", "连接串口1--10均失败"}));
}

TEST_F(PadLinkTest, LineSettingsOfOpenAndReopen) {
  padtest::FarEnd* far = Attach(6);
  FakePad pad(far, Always(kAck));
  settings_.port = 6;
  settings_.band = 1;
  settings_.xor_code = 2;
  ASSERT_EQ(carvex::OpenPinpad(port_, settings_), 0);
  int baud = 0, parity = -1;
  ASSERT_TRUE(far->LineSettings(&baud, &parity));
  EXPECT_EQ(baud, 115200);
  EXPECT_EQ(parity, 2);

  struct Case {
    int band, xor_code, baud, parity;
  };
  // Reopening keeps the parity the pad was found with, mark and space too.
  const Case cases[] = {
      {0, 0, 9600, 0}, {1, 1, 115200, 1}, {2, 2, 9600, 2}, {1, 3, 115200, 3}, {0, 4, 9600, 4}, {0, 9, 9600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "band " << c.band << " xor " << c.xor_code);
    ASSERT_TRUE(carvex::ReopenPinpadPort(port_, 6, c.band, c.xor_code));
    ASSERT_TRUE(far->LineSettings(&baud, &parity));
    EXPECT_EQ(baud, c.baud);
    EXPECT_EQ(parity, c.parity);
  }
  EXPECT_FALSE(carvex::ReopenPinpadPort(port_, 8, 0, 0));
  EXPECT_FALSE(carvex::PinpadPortIsOpen(port_));
}

}  // namespace
