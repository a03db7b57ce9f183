// hostsim's script: what each accepted connection does with the request
// frames it reads. The syntax is described in hostsim's --help text.
#ifndef VEK_TOOLS_HOSTSIM_SCRIPT_H_
#define VEK_TOOLS_HOSTSIM_SCRIPT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace hostsim {

// Largest frame a two-byte length can describe: 2 + 65535.
inline constexpr long kMaxFrame = 2 + 65535;

enum class Op {
  kEcho,         // send the request frame back
  kReply,        // send `bytes` as they are
  kBig,          // send a frame of `a` bytes in all, body of pattern bytes
  kBadlen,       // announce a total of `a`, send `b` bytes in all
  kWait,         // pause `a` ms
  kSplit,        // later replies go out in pieces of `sizes`, `a` ms apart
  kTrickle,      // later replies go out one byte at a time, `a` ms apart
  kCloseNow,     // close the connection at once
  kSilent,       // answer nothing more; keep the connection until the peer goes
  kRenegotiate,  // TLS: ask the peer for a new handshake, go on once it is done
};

struct Action {
  Op op = Op::kEcho;
  std::string bytes;
  long a = 0;
  long b = 0;
  std::vector<long> sizes;
};

// One script line: the fate of one connection.
struct Line {
  std::string text;
  bool close_at_accept = false;
  // Request frames handled in sequence; the steps past the last repeat it.
  long requests = 1;
  // steps[i] answers request frame i + 1.
  std::vector<std::vector<Action>> steps;

  const std::vector<Action>& StepFor(long request) const {
    size_t i = static_cast<size_t>(request - 1);
    return steps[i < steps.size() ? i : steps.size() - 1];
  }
};

// Parses one line; on failure returns false with a reason in `error`.
bool ParseLine(const std::string& text, Line* line, std::string* error);

// Frame of `total` bytes whose length field says so and whose body byte i
// is i mod 251, cut (or continued) to `sent` bytes.
std::string PatternFrame(long total, long sent);

}  // namespace hostsim

#endif  // VEK_TOOLS_HOSTSIM_SCRIPT_H_
