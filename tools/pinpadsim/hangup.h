// The pad's hang-ups: the port closed for a while (its links gone), then a
// new one behind the same links.
//
// A hang-up first waits for the engine to read what the pad sent: closing
// a pseudo-terminal's master throws away what its slave has not read.
// Meanwhile the engine's own writes are held back, so that none of them
// gets through between the pad's answer and the hang-up.
#ifndef VEK_TOOLS_PINPADSIM_HANGUP_H_
#define VEK_TOOLS_PINPADSIM_HANGUP_H_

#include <cstdint>
#include <string>

#include "log.h"
#include "port.h"

namespace pinpadsim {

// How often a hang-up looks whether the engine has read the pad's bytes.
inline constexpr int64_t kHangUpPollMs = 2;

class HangUps {
 public:
  HangUps(Port& port, PadLog& log) : port_(port), log_(log) {}

  // Starts a hang-up of `ms` (none while the port is closed or one is on).
  void Start(long ms, int64_t now);
  // Closes the port once the engine has read what the pad sent.
  void Continue(int64_t now);
  // The line is gone: the port closes at once and is tried again shortly.
  void LineLost(int64_t now);

  enum class Reopen { kNotDue, kBack, kLater, kTaken };
  // Opens the port again when it is due.
  Reopen ReopenWhenDue(int64_t now);

  // Waiting for the engine to read before closing.
  bool settling() const { return pending_.active; }
  // Closed or about to close.
  bool PortDown() const { return pending_.active || reopen_at_ >= 0; }
  // Whether a hang-up holds off --idle-exit. A port that did not come back
  // when it was due (its folder gone, say) does not: the pad must not
  // outlive its test.
  bool Pending() const { return (reopen_at_ >= 0 && !reopen_failed_) || pending_.active; }
  // When the port is to come back; -1 when it is open.
  int64_t reopen_at() const { return reopen_at_; }

 private:
  void ClosePort(long ms, int64_t now, const std::string& remark);

  struct Settling {
    bool active = false;
    long ms = 0;
    int64_t since = 0;
    bool seen_unread = false;
  };

  Port& port_;
  PadLog& log_;
  Settling pending_;
  int64_t reopen_at_ = -1;  // >= 0: the port is closed until then
  bool reopen_failed_ = false;
};

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_HANGUP_H_
