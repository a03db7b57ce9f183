#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "port_held.h"

namespace vekcheck {

// The kit opens its ports exclusively. A refused open says so; so does the
// exclusive flag, which a privileged user's open does not respect. Opening
// without reading, writing or configuring leaves the holder's line as it is.
bool PortHeldByOther(const std::string& device) {
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  bool held = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  close(fd);
  return held;
}

}  // namespace vekcheck
