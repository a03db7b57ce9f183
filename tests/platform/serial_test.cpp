// Serial ports: names, and a real port talking to its far end (see
// serial_link.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/serial.h"
#include "serial_link.h"
#include "testutil.h"

namespace {

using platform::PortKind;

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

// The table expects ParsePortName to accept only COM or LPT in any case followed by a number from
// 1 to 256 with no leading zero and nothing after it, giving the upper-cased canonical name; for
// example "com10" gives kCom, 10, "COM10". Every rejected name gives kNone, 0 and an empty
// canonical name.
TEST(SerialNames, ParsePortName) {
  struct Case {
    const char* name;
    PortKind kind;
    int number;
    const char* canonical;
  };
  const Case cases[] = {
      {"COM1", PortKind::kCom, 1, "COM1"},      {"com10", PortKind::kCom, 10, "COM10"},
      {"Lpt2", PortKind::kLpt, 2, "LPT2"},      {"COM256", PortKind::kCom, 256, "COM256"},
      {"COM257", PortKind::kNone, 0, ""},       {"COM0", PortKind::kNone, 0, ""},
      {"COM01", PortKind::kNone, 0, ""},        {"COM", PortKind::kNone, 0, ""},
      {"COM1x", PortKind::kNone, 0, ""},        {"COM1000", PortKind::kNone, 0, ""},
      {"CON1", PortKind::kNone, 0, ""},         {"", PortKind::kNone, 0, ""},
      {"/dev/ttyUSB0", PortKind::kNone, 0, ""},
  };
  // Each check streams the input name, so a failing row can be identified.
  for (const Case& c : cases) {
    platform::PortName p = platform::ParsePortName(c.name);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_EQ(p.number, c.number) << c.name;
    EXPECT_EQ(p.canonical, c.canonical) << c.name;
  }
  // Names that are not ports reach the system unchanged.
  EXPECT_EQ(platform::PortDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
  // "COM0" fails parsing, so it is passed through as given rather than turned into a device path.
  EXPECT_EQ(platform::PortDevicePath("COM0"), "COM0");
}

// A default-constructed port is closed. Every call must fail with false or -1, and ClearError and
// Close must simply return.
TEST(SerialPort, ClosedPortRefusesEveryCall) {
  platform::SerialPort port;
  char buf[4];
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Configure(platform::SerialSettings{}));
  EXPECT_FALSE(port.SetQueueSizes(4096, 4096));
  EXPECT_FALSE(port.Purge(true));
  port.ClearError();
  EXPECT_EQ(port.Read(buf, sizeof buf), -1);
  EXPECT_EQ(port.WaitRead(buf, sizeof buf, 10), -1);
  EXPECT_EQ(port.Write("x", 1), -1);
  port.Close();
}

// Open must fail for a missing path, an empty name and a regular file, and the failed attempts
// leave the port closed.
TEST(SerialPort, OpenNeedsAnExistingSerialDevice) {
  testutil::ScopedTempDir dir;
  platform::SerialPort port;
  EXPECT_FALSE(port.Open(dir.File("no-such-port")));
  EXPECT_FALSE(port.Open(""));
  testutil::WriteFile(dir.File("plain.txt"), "not a port");
  EXPECT_FALSE(port.Open(dir.File("plain.txt")));
  EXPECT_FALSE(port.IsOpen());
}

// Each test gets a fresh link from MakeLink, which fills `why` and returns null when no linked
// pair is available.
class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    link_ = serialtest::MakeLink(&why);
    // GTEST_SKIP in SetUp stops the test body from running, so port() is never called on a null
    // link_.
    if (!link_) GTEST_SKIP() << why;
  }

  // The test body talks to the port under test here. It reaches the far end only through
  // link_->Send and link_->Receive.
  platform::SerialPort& port() { return link_->port(); }

  // Reads from the port until `n` bytes are there or `timeout_ms` is over.
  std::string ReadFromPort(size_t n, int timeout_ms) {
    std::string out;
    // There is one deadline for the whole read. Each WaitRead gets only the time still left, so
    // bytes arriving one by one cannot stretch the total past timeout_ms.
    int64_t deadline = NowMs() + timeout_ms;
    char buf[512];
    while (out.size() < n) {
      int64_t left = deadline - NowMs();
      if (left <= 0) break;
      // Asks for the smaller of the buffer size and the bytes still missing; with n = 600, the
      // first wait asks for 512 and the next for 88.
      int want = static_cast<int>(std::min(sizeof buf, n - out.size()));
      int got = port().WaitRead(buf, want, static_cast<int>(left));
      // A negative result is a port error and fails the test. A zero result just loops, so the
      // deadline is checked again.
      if (got < 0) {
        ADD_FAILURE() << "WaitRead failed";
        break;
      }
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }

  std::unique_ptr<serialtest::Link> link_;
};

// Returns the byte values 0x00 to 0xFF in order, so a comparison shows exactly which value was
// changed or dropped.
std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Every byte value passes untouched both ways: no CR/NL mapping, XON/XOFF,
// signal or end-of-file characters, stripping or output processing.
TEST_F(SerialLinkTest, RawBytesBothWays) {
  ASSERT_TRUE(port().Configure(platform::SerialSettings{9600, 8, platform::kParityNone, 1}));
  EXPECT_TRUE(port().SetQueueSizes(4096, 4096));
  const std::string all = AllByteValues();
  ASSERT_EQ(port().Write(all.data(), static_cast<int>(all.size())), 256);
  // Hex strings keep a mismatch readable, since raw control bytes would not print.
  EXPECT_EQ(testutil::Hex(link_->Receive(all.size(), 10000)), testutil::Hex(all));
  ASSERT_TRUE(link_->Send(all));
  EXPECT_EQ(testutil::Hex(ReadFromPort(all.size(), 10000)), testutil::Hex(all));
  // A zero-length write succeeds with 0 rather than -1.
  EXPECT_EQ(port().Write("", 0), 0);
}

// More than a driver's queue holds: the write waits for room and finishes.
TEST_F(SerialLinkTest, LongWriteCompletes) {
  ASSERT_TRUE(port().Configure(platform::SerialSettings{115200, 8, platform::kParityNone, 1}));
  std::string data(64 * 1024, '\0');
  // The pattern repeats every 251 bytes, which divides no power-of-two chunk size. A chunk lost or
  // sent twice therefore shifts the pattern; for example, i = 40 gives 280 % 251 = 29.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 251);
  std::string received;
  // The far end reads in its own thread at the same time as the write, because Write returns only
  // once all 64 KiB have gone out.
  std::thread far([&] { received = link_->Receive(data.size(), 60000); });
  EXPECT_EQ(port().Write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
  far.join();
  EXPECT_EQ(received.size(), data.size());
  // Uses == instead of EXPECT_EQ, so a mismatch does not print 64 KiB twice.
  EXPECT_TRUE(received == data);
}

// Reads take what is there, never more than asked for, and never wait.
TEST_F(SerialLinkTest, ReadTakesWhatIsQueuedWithinTheBuffer) {
  ASSERT_TRUE(port().Configure(platform::SerialSettings{}));
  char buf[8];
  // Nothing has been sent yet, so Read returns 0 at once.
  EXPECT_EQ(port().Read(buf, sizeof buf), 0);
  ASSERT_TRUE(link_->Send("0123456789"));
  // Gives the ten bytes time to reach the port's input queue, so every later read finds them
  // already there.
  ASSERT_TRUE(link_->WaitQueued(10));
  // The '#' fill shows how many bytes were written into buf: after asking for 3, bytes 3 to 7 stay
  // '#'.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(port().WaitRead(buf, 3, 1000), 3);
  EXPECT_EQ(std::string(buf, sizeof buf), "012#####");
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(port().Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, sizeof buf), "3456####");
  // Asking for 8 with only 3 left returns 3 without waiting for more.
  EXPECT_EQ(port().Read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  // A zero count gives 0, while a negative count gives -1 for Read, WaitRead and Write alike.
  EXPECT_EQ(port().Read(buf, 0), 0);
  EXPECT_EQ(port().Read(buf, -1), -1);
  EXPECT_EQ(port().WaitRead(buf, -1, 10), -1);
  EXPECT_EQ(port().Write(buf, -1), -1);
}

// A wait ends with the first byte, long before its time-out, even when
// more bytes were asked for.
TEST_F(SerialLinkTest, WaitReadReturnsWhenTheFirstByteArrives) {
  ASSERT_TRUE(port().Configure(platform::SerialSettings{}));
  std::thread far([&] {
    // The 200 ms delay makes sure WaitRead is already waiting when the byte arrives.
    platform::SystemClock()->SleepMs(200);
    link_->Send("Z");
  });
  char buf[64];
  // A wait that ran on to its time-out would outlast the test's own limit.
  int got = port().WaitRead(buf, sizeof buf, testutil::kBeyondTestLimitMs);
  far.join();
  // buf has room for 64 bytes, yet the wait returns after the single byte.
  ASSERT_EQ(got, 1);
  EXPECT_EQ(buf[0], 'Z');
}

TEST_F(SerialLinkTest, WaitReadTimesOutWhenNothingComes) {
  ASSERT_TRUE(port().Configure(platform::SerialSettings{}));
  char buf[8];
  // A byte sent while the wait runs is read: it did not return at once.
  std::thread far([&] {
    platform::SystemClock()->SleepMs(100);
    link_->Send("Q");
  });
  EXPECT_EQ(port().WaitRead(buf, sizeof buf, testutil::kBeyondTestLimitMs), 1);
  far.join();
  EXPECT_EQ(buf[0], 'Q');
  // With nothing sent, a 300 ms wait returns 0. Zero and negative time-outs also return 0, unlike
  // negative counts, which return -1.
  EXPECT_EQ(port().WaitRead(buf, sizeof buf, 300), 0);
  EXPECT_EQ(port().WaitRead(buf, sizeof buf, 0), 0);
  EXPECT_EQ(port().WaitRead(buf, sizeof buf, -5), 0);
}

TEST_F(SerialLinkTest, PurgeDiscardsWaitingInput) {
  ASSERT_TRUE(port().Configure(platform::SerialSettings{}));
  // Runs once with Purge(false) and once with Purge(true), and SCOPED_TRACE labels any failure
  // with the mode.
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "abort" : "clear");
    ASSERT_TRUE(link_->Send("stale"));
    ASSERT_TRUE(link_->WaitQueued(5));
    EXPECT_TRUE(port().Purge(abort));
    port().ClearError();
    char buf[16];
    // Purge has left nothing to read.
    EXPECT_EQ(port().Read(buf, sizeof buf), 0);
    ASSERT_TRUE(link_->Send("fresh"));
    // The port still receives normally after a purge.
    EXPECT_EQ(ReadFromPort(5, 10000), "fresh");
  }
}

TEST_F(SerialLinkTest, ConfigureRefusesSettingsOutOfRange) {
  using platform::SerialSettings;
  // Each row breaks one field: a baud of 0 or below, 4 or 9 data bits, a parity of 5 or -1, or 0
  // or 3 stop bits.
  const SerialSettings bad[] = {
      {0, 8, platform::kParityNone, 1},
      {-9600, 8, platform::kParityNone, 1},
      {9600, 4, platform::kParityNone, 1},
      {9600, 9, platform::kParityNone, 1},
      {9600, 8, 5, 1},
      {9600, 8, -1, 1},
      {9600, 8, platform::kParityNone, 0},
      {9600, 8, platform::kParityNone, 3},
  };
  for (const SerialSettings& s : bad) {
    // Each rejected case prints its four fields.
    EXPECT_FALSE(port().Configure(s)) << s.baud << " " << s.data_bits << " " << s.parity << " " << s.stop_bits;
  }
  // The port is still usable afterwards.
  EXPECT_TRUE(port().Configure(SerialSettings{}));
}

}  // namespace
