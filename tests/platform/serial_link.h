// A serial port under test together with its far end (what a PIN pad or a
// printer would be), so that the same tests run on every platform: a
// pseudo-terminal on POSIX, a second port linked to the first under wine.
#ifndef VEK_TESTS_PLATFORM_SERIAL_LINK_H_
#define VEK_TESTS_PLATFORM_SERIAL_LINK_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/serial.h"

namespace serialtest {

class Link {
 public:
  virtual ~Link() = default;
  // The port under test, open and not yet configured.
  platform::SerialPort& port() { return port_; }
  // The far end sends bytes to the port.
  virtual bool Send(std::string_view bytes) = 0;
  // What the far end has received from the port, waiting at most
  // `timeout_ms` for `n` bytes.
  virtual std::string Receive(size_t n, int timeout_ms) = 0;
  // Waits (bounded) until `n` bytes sent by the far end are queued at the
  // port, unread.
  virtual bool WaitQueued(size_t n) = 0;

 protected:
  platform::SerialPort port_;
};

// The link of this platform with its port open, or nullptr with the reason
// in `why_not` when this run has none.
std::unique_ptr<Link> MakeLink(std::string* why_not);

}  // namespace serialtest

#endif  // VEK_TESTS_PLATFORM_SERIAL_LINK_H_
