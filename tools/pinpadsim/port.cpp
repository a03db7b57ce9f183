/*
 * Opens and holds the pad's end of the line: a raw pseudo-terminal whose slave path is published
 * through symbolic links, or a serial device put into raw mode at the chosen speed and parity.
 * Open and Reopen pick the kind by whether a device name is set, and both finish by writing path_
 * to the port file; if that write fails the port is closed. Close lifts exclusive use only in
 * device mode, and CloseAndUnlink removes the links before closing.
 */
#include "port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "clock.h"
#include "files.h"
#include "pty.h"

namespace pinpadsim {
namespace {

// Time limit, in milliseconds, handed to WriteAll on every Write.
constexpr int64_t kWriteLimitMs = 5000;

// Maps a baud rate to its termios constant; any rate not listed, such as 300 or 230400, quietly
// becomes 9600.
speed_t Speed(long baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
  }
}

}  // namespace

bool Port::Open(std::string* error) {
  Close();
  return opt_.device.empty() ? OpenPty(error) : OpenDevice(error);
}

bool Port::Reopen(std::string* error, bool* taken) {
  *taken = false;
  Close();
  // A device is simply opened again; the link and taken checks apply only to the pseudo-terminal.
  if (!opt_.device.empty()) return OpenDevice(error);
  if (!simcommon::OpenRawPty(&fd_, &keep_, &path_, error)) return false;
  size_t made = 0;
  for (const std::string& link : opt_.links) {
    struct stat st;
    // lstat also succeeds on a dangling link, so any name that exists at all counts as taken.
    if (lstat(link.c_str(), &st) == 0) {
      log_.Note("link " + link + " taken by another program: left to it");
      continue;
    }
    if (!simcommon::LinkAtomically(path_, link, error)) {
      CloseAndUnlink();
      return false;
    }
    ++made;
  }
  // Links were configured but none could be made, so the new pty is closed without unlinking,
  // since nothing points at it. With no links configured, made stays 0 and this branch is skipped.
  if (!opt_.links.empty() && made == 0) {
    *taken = true;
    Close();
    *error = "every link taken";
    return false;
  }
  if (!WritePortFile(error)) {
    CloseAndUnlink();
    return false;
  }
  return true;
}

void Port::CloseAndUnlink() {
  RemoveLinks();
  Close();
}

void Port::Close() {
  if (keep_ >= 0) close(keep_);
  // The exclusive mark lives in the device, beyond this descriptor.
  if (fd_ >= 0 && keep_ < 0) ioctl(fd_, TIOCNXCL);
  if (fd_ >= 0) close(fd_);
  // Both are reset only here, so the TIOCNXCL test above still sees the old keep_ and runs only
  // for a device.
  keep_ = fd_ = -1;
}

void Port::RemoveLinks() {
  for (const std::string& link : opt_.links) simcommon::RemoveLinkTo(link, path_);
}

void Port::StopEngineOutput() {
  // Suspends output on the slave descriptor; with a device keep_ is -1 and nothing happens.
  if (keep_ >= 0) tcflow(keep_, TCOOFF);
}

int Port::Unread() const {
  int n = 0;
  if (keep_ >= 0) {
    // On the slave, FIONREAD counts bytes written to the master that the engine has not read yet;
    // a failed ioctl gives 0.
    if (ioctl(keep_, FIONREAD, &n) != 0) n = 0;
  } else if (fd_ >= 0) {
    // For a device, TIOCOUTQ counts bytes still waiting in the output queue.
    if (ioctl(fd_, TIOCOUTQ, &n) != 0) n = 0;
  }
  return n;
}

bool Port::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  return simcommon::WriteAll(fd_, bytes, kWriteLimitMs);
}

bool Port::OpenPty(std::string* error) {
  // The slave is held open for the whole life of the port: without it the
  // master reports a hang-up between the other program's opens.
  if (!simcommon::OpenRawPty(&fd_, &keep_, &path_, error)) return false;
  for (const std::string& link : opt_.links) {
    if (!simcommon::LinkAtomically(path_, link, error)) {
      Close();
      return false;
    }
  }
  return WritePortFile(error);
}

bool Port::OpenDevice(std::string* error) {
  // Non-blocking so the open does not wait for carrier; O_NOCTTY keeps the device from becoming
  // the controlling terminal.
  int fd = open(opt_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio;
  if (fd < 0 || tcgetattr(fd, &tio) != 0) {
    *error = "cannot open " + opt_.device + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  speed_t speed = Speed(opt_.baud);
  cfmakeraw(&tio);
  // cfmakeraw has already set 8 data bits; this clears parity, two stop bits and hardware flow
  // control.
  tio.c_cflag &= ~(PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD;
  // Any parity text other than odd or even leaves no parity.
  if (opt_.parity == "odd") tio.c_cflag |= PARENB | PARODD;
  if (opt_.parity == "even") tio.c_cflag |= PARENB;
  // With VMIN and VTIME at zero, read returns at once with whatever is waiting.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  const char* failed = nullptr;
  // Other opens of the device then fail until Close issues TIOCNXCL.
  if (ioctl(fd, TIOCEXCL) != 0) {
    failed = "exclusive use";
  } else if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    // A pseudo-terminal has no parity and may refuse it outright.
    tio.c_cflag &= ~(PARENB | PARODD);
    // With parity none there is nothing to drop, so the first refusal is final; otherwise the
    // settings are tried once more without parity.
    if ((opt_.parity == "none") || tcsetattr(fd, TCSANOW, &tio) != 0)
      failed = "line settings";
    else
      log_.Note("parity not taken by " + opt_.device + ": none used");
  }
  if (failed) {
    *error = "cannot set up " + opt_.device + " (" + failed + "): " + std::strerror(errno);
    close(fd);
    return false;
  }
  // Discards bytes left in both directions from before the pad took the device.
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  path_ = opt_.device;
  return WritePortFile(error);
}

bool Port::WritePortFile(std::string* error) {
  if (simcommon::WriteLineFile(opt_.port_file, path_, error)) return true;
  Close();
  return false;
}

}  // namespace pinpadsim
