// A pseudo-terminal as the far end of a serial port under test (what a PIN
// pad or a printer would be): the test holds the master, and a descriptor
// of its own of the slave, which an entry such as COM7 links to.
#ifndef VEK_TESTS_PTY_POSIX_H_
#define VEK_TESTS_PTY_POSIX_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace testutil {

class Pty {
 public:
  Pty() = default;
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Makes the pty and links `entry` (in place of what is there) to its
  // slave. The slave descriptor is taken before the port opens it
  // exclusively: it keeps the line up and shows its settings and queue.
  // False, with the reason in *why_not, when it cannot.
  bool Open(const std::string& entry, std::string* why_not);

  int slave() const { return slave_; }
  const std::string& slave_path() const { return slave_path_; }
  // The far end hangs up.
  void CloseMaster();

  // Sends all bytes to the port within 10 s.
  bool Send(std::string_view bytes);
  // One read of what the port sent, waiting at most `timeout_ms`; "" when
  // nothing came.
  std::string ReadSome(int timeout_ms);
  // What the port sent, waiting at most `timeout_ms` for `n` bytes.
  std::string Receive(size_t n, int timeout_ms);
  // Waits (up to 10 s) until `n` bytes sent to the port are queued there,
  // unread.
  bool WaitQueued(size_t n);

 private:
  std::string slave_path_;
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace testutil

#endif  // VEK_TESTS_PTY_POSIX_H_
