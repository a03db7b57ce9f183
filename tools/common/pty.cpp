/*
 * Opens a pseudo-terminal pair and passes both descriptors and the slave's path to the caller, who
 * then holds them. OpenRawPty opens the pair through OpenPty and then sets the slave's line to raw
 * mode. WriteAll pushes bytes through a non-blocking descriptor under one deadline for the whole
 * write.
 */
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "clock.h"

namespace simcommon {

bool OpenPty(int* master, int* kept_slave, std::string* slave_name, std::string* error) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  // grantpt and unlockpt must succeed before the slave can be opened, and ptsname_r puts the
  // slave's path into name.
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    *error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (m >= 0) close(m);
    return false;
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  int s = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s < 0) {
    *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    close(m);
    return false;
  }
  *master = m;
  *kept_slave = s;
  *slave_name = name;
  return true;
}

bool OpenRawPty(int* master, int* kept_slave, std::string* slave_name, std::string* error) {
  int m = -1, s = -1;
  std::string name;
  if (!OpenPty(&m, &s, &name, error)) return false;
  termios tio;
  // The settings are read from the slave, the side whose line they govern.
  if (tcgetattr(s, &tio) != 0) {
    *error = "cannot open " + name + ": " + std::strerror(errno);
    close(s);
    close(m);
    return false;
  }
  // Raw from the start: no echo and no line end translation of what passes
  // before the program on the other side sets the line up itself.
  cfmakeraw(&tio);
  // CLOCAL ignores modem control lines, and CREAD enables receiving.
  tio.c_cflag |= CLOCAL | CREAD;
  // VMIN and VTIME of 0 make a read on the slave return at once with whatever is there, even
  // nothing.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  tcsetattr(s, TCSANOW, &tio);
  *master = m;
  *kept_slave = s;
  *slave_name = name;
  return true;
}

bool WriteAll(int fd, std::string_view bytes, int limit_ms) {
  // One deadline covers the whole write rather than each call: with a limit of 100, after 80 ms of
  // waiting only 20 ms are left.
  const int64_t deadline = NowMs() + limit_ms;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    // A zero-byte write, EAGAIN or EINTR leads to waiting for room, while any other error gives up
    // at once.
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    // Whatever poll returns, the loop tries the write again, and the deadline bounds the retries.
    poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

}  // namespace simcommon
