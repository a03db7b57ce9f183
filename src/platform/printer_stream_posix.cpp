// The parallel printer port on POSIX: the entry LPTn of the current
// directory (a device, file or FIFO put there as the port) or /dev/lp{n-1}.
// Bytes go out unbuffered and unchanged.
#include "platform/printer_stream.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/sigpipe.h"

namespace platform {

namespace {

// Write budget as for a serial printer: 10 ms per byte plus 5 s.
constexpr int64_t kWriteMsPerByte = 10;
constexpr int64_t kWriteMsConstant = 5000;

int64_t NowMs() { return SystemClock()->MonotonicMs(); }

}  // namespace

bool PrinterStream::Open(int port) {
  Close();
  const std::string name = "LPT" + std::to_string(port);
  if (ParsePortName(name).kind != PortKind::kLpt) return false;
  const std::string path = PortDevicePath(name);
  // Existing entries only; non-blocking, so that a FIFO without a reader
  // fails at once instead of waiting for one.
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool PrinterStream::Write(std::string_view bytes) {
  if (!IsOpen()) return false;
  const int fd = static_cast<int>(handle_);
  const int64_t deadline = NowMs() + static_cast<int64_t>(bytes.size()) * kWriteMsPerByte + kWriteMsConstant;
  // A FIFO whose reader has gone raises SIGPIPE, which would end the
  // caller's process.
  ScopedSigpipeHold hold;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // The port is busy: wait for room within the budget. A device that
    // reports room and still refuses is retried at a slow pace.
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    const int64_t start = NowMs();
    if (poll(&p, 1, static_cast<int>(left < 1000 ? left : 1000)) > 0 && NowMs() - start < 10) {
      SystemClock()->SleepMs(10);
    }
  }
  return true;
}

// Nothing is buffered: every byte was handed on by Write.
bool PrinterStream::Flush() { return IsOpen(); }

bool PrinterStream::Close() {
  if (!IsOpen()) return true;
  const int rc = close(static_cast<int>(handle_));
  handle_ = -1;
  return rc == 0 || errno == EINTR;
}

}  // namespace platform
