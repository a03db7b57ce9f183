// Serial ports for the PIN pad link tests: the ten entries COM1..COM10 of a
// scratch current directory, all dangling (no port answers there) until a
// test attaches a real port with a far end, on which a fake pad runs.
#ifndef VEK_TESTS_CARVEX_PAD_PORT_BENCH_H_
#define VEK_TESTS_CARVEX_PAD_PORT_BENCH_H_

#include <memory>
#include <string>
#include <string_view>

namespace padtest {

// The pad's side of one port.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  // Sends bytes to the port (bounded; false when the line refuses them).
  virtual bool Send(std::string_view bytes) = 0;
  // Waits at most `timeout_ms` for bytes from the port and returns what has
  // arrived ("" on time-out or when the port side is closed).
  virtual std::string ReadSome(int timeout_ms) = 0;
  // Waits (bounded) until `n` bytes sent by the far end are queued at the
  // port, unread.
  virtual bool WaitQueued(size_t n) = 0;
  // The line as the port set it up last: baud rate and the driver's parity
  // code (0 none, 1 odd, 2 even, 3 mark, 4 space). False when unknown.
  virtual bool LineSettings(int* baud, int* parity) = 0;
};

class PortBench {
 public:
  virtual ~PortBench() = default;
  // Folder that is the current directory while the bench lives.
  virtual const std::string& dir() const = 0;
  // Makes COM<number> a working port and returns its far end (owned by the
  // bench), or nullptr.
  virtual FarEnd* Attach(int number) = 0;
};

// The bench of this platform, or nullptr with the reason in `why_not`.
std::unique_ptr<PortBench> MakePortBench(std::string* why_not);

}  // namespace padtest

#endif  // VEK_TESTS_CARVEX_PAD_PORT_BENCH_H_
