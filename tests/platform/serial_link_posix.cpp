// The POSIX link: a pseudo-terminal whose slave is reached through the entry
// COM7 of a scratch current directory, as a till reaches its PIN pad. Also
// the tests that only make sense on POSIX: name mapping, termios, exclusive
// use, hang-up.
#include <memory>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/serial.h"
#include "pty_posix.h"
#include "serial_link.h"
#include "testutil.h"

namespace {

// The last settings anything in this program handed to tcsetattr. A pty
// keeps neither the character size nor the parity enable bit (it forces CS8
// and clears PARENB), so those two are checked on the way in.
struct termios g_last_set;
bool g_set_seen = false;

}  // namespace

extern "C" int tcsetattr(int fd, int actions, const struct termios* tio) {
  using Fn = int (*)(int, int, const struct termios*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "tcsetattr"));
  if (tio != nullptr) {
    g_last_set = *tio;
    g_set_seen = true;
  }
  return real(fd, actions, tio);
}

namespace serialtest {

namespace {

class PtyLink : public Link {
 public:
  ~PtyLink() override { port_.Close(); }

  // Makes the pty and the entry COM7 -> its slave in a fresh current
  // directory, and opens the port as "COM7".
  bool Init(std::string* why_not) {
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
    if (!pty_.Open("COM7", why_not)) return false;
    if (!port_.Open("COM7")) {
      *why_not = "cannot open COM7 -> " + pty_.slave_path();
      return false;
    }
    return true;
  }

  // The test's own descriptor of the slave: termios, queue and
  // exclusive-mode checks go through it.
  int slave() const { return pty_.slave(); }
  const std::string& dir() const { return dir_.path(); }
  void CloseMaster() { pty_.CloseMaster(); }

  bool Send(std::string_view bytes) override { return pty_.Send(bytes); }
  std::string Receive(size_t n, int timeout_ms) override { return pty_.Receive(n, timeout_ms); }
  bool WaitQueued(size_t n) override { return pty_.WaitQueued(n); }

 private:
  testutil::ScopedTempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
  testutil::Pty pty_;
};

}  // namespace

std::unique_ptr<Link> MakeLink(std::string* why_not) {
  auto link = std::make_unique<PtyLink>();
  if (!link->Init(why_not)) {
    ADD_FAILURE() << *why_not;
    return nullptr;
  }
  return link;
}

namespace {

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(link_.Init(&why)) << why;
  }
  PtyLink link_;
};

TEST_F(PtyTest, OpenIsExclusiveUntilClose) {
  int exclusive = -1;
  ASSERT_EQ(ioctl(link_.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  link_.port().Close();
  ASSERT_EQ(ioctl(link_.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  // And it can be taken again.
  EXPECT_TRUE(link_.port().Open("COM7"));
}

// A ready-made cooked, flow-controlled line, as another program may leave a
// port: Configure must undo all of it.
void MakeCooked(int fd) {
  struct termios t;
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  t.c_iflag |= ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | INPCK | PARMRK;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  t.c_cflag |= CRTSCTS | CSTOPB | PARODD | CMSPAR;
  t.c_cflag &= ~(CLOCAL | CREAD);
  t.c_cc[VMIN] = 4;
  t.c_cc[VTIME] = 5;
  cfsetispeed(&t, B1200);
  cfsetospeed(&t, B1200);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

TEST_F(PtyTest, ConfigureSetsTheLine) {
  struct Case {
    platform::SerialSettings settings;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;  // PARENB, PARODD, CMSPAR as expected
  };
  const Case cases[] = {
      {{9600, 8, platform::kParityNone, 1}, B9600, CS8, 0},
      {{115200, 8, platform::kParityNone, 2}, B115200, CS8, 0},
      {{4800, 7, platform::kParityEven, 1}, B4800, CS7, PARENB},
      {{19200, 7, platform::kParityOdd, 2}, B19200, CS7, PARENB | PARODD},
      {{38400, 6, platform::kParityMark, 1}, B38400, CS6, PARENB | CMSPAR | PARODD},
      {{57600, 5, platform::kParitySpace, 1}, B57600, CS5, PARENB | CMSPAR},
      {{2400, 8, platform::kParityNone, 1}, B2400, CS8, 0},
  };
  for (const Case& c : cases) {
    const platform::SerialSettings& s = c.settings;
    SCOPED_TRACE(testing::Message() << s.baud << " " << s.data_bits << " parity " << s.parity << " stop "
                                    << s.stop_bits);
    MakeCooked(link_.slave());
    g_set_seen = false;
    ASSERT_TRUE(link_.port().Configure(s));
    ASSERT_TRUE(g_set_seen);
    EXPECT_EQ(g_last_set.c_cflag & CSIZE, c.size);
    EXPECT_EQ(g_last_set.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);

    struct termios t;
    ASSERT_EQ(tcgetattr(link_.slave(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity & (PARODD | CMSPAR));
    EXPECT_EQ((t.c_iflag & INPCK) != 0, s.parity != platform::kParityNone);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, s.stop_bits == 2);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | PARMRK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST_F(PtyTest, ConfigureRefusesRatesTheDriverLacks) {
  ASSERT_TRUE(link_.port().Configure(platform::SerialSettings{9600, 8, platform::kParityNone, 1}));
  EXPECT_FALSE(link_.port().Configure(platform::SerialSettings{12345, 8, platform::kParityNone, 1}));
  struct termios t;
  ASSERT_EQ(tcgetattr(link_.slave(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
}

// When the far end goes away the wait ends with an error at once instead of
// spinning on the hung-up line until its time-out.
TEST_F(PtyTest, HangUpEndsTheWait) {
  ASSERT_TRUE(link_.port().Configure(platform::SerialSettings{}));
  link_.CloseMaster();
  char buf[8];
  EXPECT_EQ(link_.port().WaitRead(buf, sizeof buf, testutil::kBeyondTestLimitMs), -1);
  EXPECT_EQ(link_.port().Write("x", 1), -1);
}

// "COMn"/"LPTn" is the entry of that name in the current directory when
// there is one, even a dangling one (no fallback to the machine's port);
// otherwise the machine's device. Nothing here opens a device of the
// machine.
TEST(SerialNamesPosix, CurrentDirectoryEntryElseDevice) {
  testutil::ScopedTempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  ASSERT_EQ(symlink(dir.File("gone").c_str(), "COM3"), 0);
  ASSERT_EQ(symlink(dir.File("gone").c_str(), "LPT2"), 0);
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"COM3", "COM3"},           {"com3", "COM3"},        {"LPT2", "LPT2"},     {"COM4", "/dev/ttyS3"},
      {"COM1", "/dev/ttyS0"},     {"COM10", "/dev/ttyS9"}, {"LPT1", "/dev/lp0"}, {"lpt3", "/dev/lp2"},
      {"COM256", "/dev/ttyS255"}, {"ttyUSB0", "ttyUSB0"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::PortDevicePath(c.name), c.path) << c.name;

  platform::SerialPort port;
  EXPECT_FALSE(port.Open("COM3"));
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace

}  // namespace serialtest
