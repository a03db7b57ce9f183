#include "pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace simcommon {

bool OpenRawPty(int* master, int* kept_slave, std::string* slave_name, std::string* error) {
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    *error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (m >= 0) close(m);
    return false;
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  int s = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio;
  if (s < 0 || tcgetattr(s, &tio) != 0) {
    *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    if (s >= 0) close(s);
    close(m);
    return false;
  }
  // Raw from the start: no echo and no line end translation of what passes
  // before the program on the other side sets the line up itself.
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  tcsetattr(s, TCSANOW, &tio);
  *master = m;
  *kept_slave = s;
  *slave_name = name;
  return true;
}

}  // namespace simcommon
