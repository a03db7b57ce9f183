// The POSIX bench: each attached port is a pseudo-terminal whose slave the
// entry COMn of the scratch directory links to; the test holds the master.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "pad_port_bench.h"
#include "platform/clock.h"
#include "testutil.h"

namespace padtest {

namespace {

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

class PtyFarEnd : public FarEnd {
 public:
  ~PtyFarEnd() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool Init(const std::string& entry) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr) return false;
    std::string slave_path = ptsname(master_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Our own descriptor of the slave, taken before the port opens it
    // exclusively: it keeps the line up and shows its settings.
    slave_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    unlink(entry.c_str());
    return slave_ >= 0 && symlink(slave_path.c_str(), entry.c_str()) == 0;
  }

  bool Send(std::string_view bytes) override {
    int64_t deadline = NowMs() + 10000;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (NowMs() >= deadline) return false;
      struct pollfd p = {master_, POLLOUT, 0};
      poll(&p, 1, 20);
    }
    return true;
  }

  std::string ReadSome(int timeout_ms) override {
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return "";
    char buf[8192];
    ssize_t r = read(master_, buf, sizeof buf);
    if (r <= 0) {
      // The port side is closed (the master reports a hang-up): do not spin.
      platform::SystemClock()->SleepMs(std::min(timeout_ms, 20));
      return "";
    }
    return std::string(buf, static_cast<size_t>(r));
  }

  bool WaitQueued(size_t n) override {
    int64_t deadline = NowMs() + 10000;
    for (;;) {
      int queued = 0;
      if (ioctl(slave_, FIONREAD, &queued) != 0) return false;
      if (queued >= static_cast<int>(n)) return true;
      if (NowMs() >= deadline) return false;
      platform::SystemClock()->SleepMs(5);
    }
  }

  bool LineSettings(int* baud, int* parity) override {
    struct termios t;
    if (tcgetattr(slave_, &t) != 0) return false;
    switch (cfgetospeed(&t)) {
      case B9600: *baud = 9600; break;
      case B115200: *baud = 115200; break;
      default: *baud = 0; break;
    }
    // A pty keeps parity checking and the kind of parity, not the enable
    // bit itself.
    if ((t.c_iflag & INPCK) == 0) {
      *parity = 0;
    } else if (t.c_cflag & CMSPAR) {
      *parity = (t.c_cflag & PARODD) ? 3 : 4;
    } else {
      *parity = (t.c_cflag & PARODD) ? 1 : 2;
    }
    return true;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

class PtyBench : public PortBench {
 public:
  bool Init(std::string* why_not) {
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
    for (int i = 1; i <= 10; ++i) {
      std::string entry = "COM" + std::to_string(i);
      if (symlink(dir_.File("no-port-" + std::to_string(i)).c_str(), entry.c_str()) != 0) {
        *why_not = "cannot make " + entry;
        return false;
      }
    }
    return true;
  }

  const std::string& dir() const override { return dir_.path(); }

  FarEnd* Attach(int number) override {
    auto end = std::make_unique<PtyFarEnd>();
    if (!end->Init("COM" + std::to_string(number))) return nullptr;
    ends_.push_back(std::move(end));
    return ends_.back().get();
  }

 private:
  testutil::ScopedTempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
  std::vector<std::unique_ptr<PtyFarEnd>> ends_;
};

}  // namespace

std::unique_ptr<PortBench> MakePortBench(std::string* why_not) {
  auto bench = std::make_unique<PtyBench>();
  if (!bench->Init(why_not)) return nullptr;
  return bench;
}

}  // namespace padtest
