#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/serial.h"

namespace platform {

namespace {

bool BaudToSpeed(int baud, speed_t* speed) {
  struct Rate {
    int baud;
    speed_t speed;
  };
  static const Rate kRates[] = {
      {50, B50},         {75, B75},         {110, B110},         {134, B134},       {150, B150},
      {200, B200},       {300, B300},       {600, B600},         {1200, B1200},     {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800}, {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000},
  };
  for (const Rate& r : kRates) {
    if (r.baud == baud) {
      *speed = r.speed;
      return true;
    }
  }
  return false;
}

// Waits until `events` are signalled on `fd` or the monotonic `deadline_ms`
// has passed. Returns the signalled events, 0 on time-out, -1 on error.
// The budget is measured on the system clock: the kernel waits in real time.
int WaitFd(int fd, short events, int64_t deadline_ms) {
  for (;;) {
    int64_t left = deadline_ms - SystemClock()->MonotonicMs();
    if (left < 0) left = 0;
    if (left > INT_MAX) left = INT_MAX;
    struct pollfd p = {fd, events, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0) return p.revents != 0 ? p.revents : -1;
    if (r == 0) {
      if (left == 0) return 0;
      continue;  // woken early by a coarse timer: wait out the rest
    }
    if (errno != EINTR) return -1;
  }
}

// One non-blocking read: the count, 0 when nothing is there, -1 on error.
int ReadNow(int fd, void* buf, int n) {
  for (;;) {
    ssize_t r = read(fd, buf, static_cast<size_t>(n));
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

}  // namespace

std::string PortDevicePath(std::string_view name) {
  PortName port = ParsePortName(name);
  if (port.kind == PortKind::kNone) return std::string(name);
  // An entry of the current directory wins, even one that cannot be
  // opened: a broken link must not silently reach the machine's own port.
  struct stat st;
  if (lstat(port.canonical.c_str(), &st) == 0 || errno != ENOENT) return port.canonical;
  const char* dev = port.kind == PortKind::kCom ? "/dev/ttyS" : "/dev/lp";
  return dev + std::to_string(port.number - 1);
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(std::string_view name) {
  Close();
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  std::string path = PortDevicePath(name);
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Only a terminal device will do; no other program may open it while we
  // hold it. VMIN = VTIME = 0 makes poll() report the first byte.
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    close(fd);
    return false;
  }
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    ioctl(fd, TIOCNXCL);
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

bool SerialPort::IsOpen() const { return handle_ >= 0; }

void SerialPort::Close() {
  if (handle_ < 0) return;
  int fd = static_cast<int>(handle_);
  // The exclusive flag lives in the tty, which can outlast this descriptor
  // (a pty whose master stays open): drop it so that the port can be opened
  // again.
  ioctl(fd, TIOCNXCL);
  close(fd);
  handle_ = -1;
}

bool SerialPort::SetQueueSizes(int input_bytes, int output_bytes) {
  // The tty driver's buffers have fixed sizes.
  return IsOpen() && input_bytes > 0 && output_bytes > 0;
}

bool SerialPort::Configure(const SerialSettings& settings) {
  if (!IsOpen()) return false;
  speed_t speed;
  if (!BaudToSpeed(settings.baud, &speed)) return false;
  tcflag_t size;
  switch (settings.data_bits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  tcflag_t parity;
  switch (settings.parity) {
    case kParityNone: parity = 0; break;
    case kParityOdd: parity = PARENB | PARODD; break;
    case kParityEven: parity = PARENB; break;
    case kParityMark: parity = PARENB | CMSPAR | PARODD; break;
    case kParitySpace: parity = PARENB | CMSPAR; break;
    default: return false;
  }
  if (settings.stop_bits != 1 && settings.stop_bits != 2) return false;

  int fd = static_cast<int>(handle_);
  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return false;
  // Raw bytes: no line editing, echo, signals, CR/NL mapping, stripping or
  // output processing; VEOF and the other control characters are plain data.
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (parity != 0) tio.c_iflag |= INPCK;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= size | parity | CLOCAL | CREAD;
  if (settings.stop_bits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
  // DTR and RTS on. A pty has no modem lines and refuses: that is fine.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);
  return true;
}

bool SerialPort::Purge(bool /*abort*/) {
  // No read or write of ours is ever pending here: flushing both queues is
  // the whole job.
  return IsOpen() && tcflush(static_cast<int>(handle_), TCIOFLUSH) == 0;
}

void SerialPort::ClearError() {}

int SerialPort::Read(void* buf, int n) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  if (n == 0) return 0;
  return ReadNow(static_cast<int>(handle_), buf, n);
}

int SerialPort::WaitRead(void* buf, int n, int timeout_ms) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  if (n == 0) return 0;
  int fd = static_cast<int>(handle_);
  int got = ReadNow(fd, buf, n);
  if (got != 0) return got;
  int64_t deadline = SystemClock()->MonotonicMs() + (timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    int events = WaitFd(fd, POLLIN, deadline);
    if (events <= 0) return events;
    got = ReadNow(fd, buf, n);
    if (got != 0) return got;
    // Readable yet nothing to read: the line is gone (a hung-up tty keeps
    // reporting this at once).
    if (events & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    // A wake-up without data must not stretch the wait past its bound.
    if (SystemClock()->MonotonicMs() >= deadline) return 0;
  }
}

int SerialPort::Write(const void* buf, int n) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  int fd = static_cast<int>(handle_);
  const char* p = static_cast<const char*>(buf);
  int64_t deadline = SystemClock()->MonotonicMs() + static_cast<int64_t>(n) * write_ms_per_byte_ + write_ms_constant_;
  int done = 0;
  while (done < n) {
    ssize_t w = write(fd, p + done, static_cast<size_t>(n - done));
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return -1;
    // The output queue is full: wait for room within the write budget.
    int events = WaitFd(fd, POLLOUT, deadline);
    if (events <= 0 || (events & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
  }
  return n;
}

}  // namespace platform
