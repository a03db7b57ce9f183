/*
 * Drives the master side of a pseudo-terminal that stands in for a serial device. Open creates the
 * pair through simcommon::OpenPty and points a link path at the slave; after that, Send writes to
 * the master, and ReadSome or Receive read back what the port side wrote. WaitQueued checks the
 * slave's input queue, so it needs the slave descriptor that Open kept.
 */
#include "pty_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "pty.h"

namespace testutil {

namespace {

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

}  // namespace

Pty::~Pty() {
  CloseMaster();
  if (slave_ >= 0) close(slave_);
}

bool Pty::Open(const std::string& entry, std::string* why_not) {
  if (!simcommon::OpenPty(&master_, &slave_, &slave_path_, why_not)) return false;
  // Whatever is at the entry path is removed first, because symlink fails when the name already
  // exists.
  unlink(entry.c_str());
  if (symlink(slave_path_.c_str(), entry.c_str()) != 0) {
    *why_not = "cannot link " + entry + " to " + slave_path_;
    return false;
  }
  return true;
}

void Pty::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

bool Pty::Send(std::string_view bytes) { return simcommon::WriteAll(master_, bytes, 10000); }

std::string Pty::ReadSome(int timeout_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  // A timeout (0) and a poll error (-1) both return an empty string without reading.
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

std::string Pty::Receive(size_t n, int timeout_ms) {
  std::string out;
  int64_t deadline = NowMs() + timeout_ms;
  char buf[4096];
  while (out.size() < n) {
    int64_t left = deadline - NowMs();
    if (left <= 0) break;
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    // Each read asks for at most the bytes still missing, so the result never grows past n.
    ssize_t r = read(master_, buf, std::min(sizeof buf, n - out.size()));
    if (r > 0) out.append(buf, static_cast<size_t>(r));
    // A read of 0 means end of file; EAGAIN and EINTR go round again until the deadline.
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  return out;
}

bool Pty::WaitQueued(size_t n) {
  int64_t deadline = NowMs() + 10000;
  for (;;) {
    int queued = 0;
    // FIONREAD on the slave counts bytes written to the master that the port side has not read
    // yet.
    if (ioctl(slave_, FIONREAD, &queued) != 0) return false;
    if (queued >= static_cast<int>(n)) return true;
    if (NowMs() >= deadline) return false;
    platform::SystemClock()->SleepMs(5);
  }
}

}  // namespace testutil
