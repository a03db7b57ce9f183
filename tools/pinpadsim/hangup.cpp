/*
 * Runs a hang-up in two phases. Start holds back the engine's output and opens a settling period.
 * Continue, polled, closes and unlinks the port once the engine has read what the pad sent, or
 * after 3 s, and sets when it is to reopen. ReopenWhenDue then opens the port again, retrying each
 * second on failure. LineLost closes at once, without settling.
 */
#include "hangup.h"

namespace pinpadsim {
namespace {

constexpr int64_t kHangUpSettleMs = 200;    // nothing seen unread this long: read
constexpr int64_t kHangUpMaxWaitMs = 3000;  // the engine may never read
constexpr int64_t kRetryOpenMs = 1000;

}  // namespace

void HangUps::Start(long ms, int64_t now) {
  // Ignored while the port is closed or another hang-up is settling.
  if (!port_.IsOpen() || pending_.active) return;
  port_.StopEngineOutput();
  pending_ = {true, ms, now, false};
}

void HangUps::Continue(int64_t now) {
  if (!pending_.active) return;
  int unread = port_.Unread();
  if (unread > 0) pending_.seen_unread = true;
  // Read means nothing is unread and either unread bytes were seen earlier and have drained, or
  // 200 ms passed without any being seen.
  bool taken = unread == 0 && (pending_.seen_unread || now - pending_.since >= kHangUpSettleMs);
  // Past 3000 ms the port closes anyway, and the log notes the bytes left unread.
  if (!taken && now - pending_.since < kHangUpMaxWaitMs) return;
  pending_.active = false;
  ClosePort(pending_.ms, now, taken ? "" : " (bytes left unread)");
}

void HangUps::LineLost(int64_t now) {
  pending_.active = false;
  ClosePort(kRetryOpenMs, now, " (line lost)");
}

HangUps::Reopen HangUps::ReopenWhenDue(int64_t now) {
  if (reopen_at_ < 0 || now < reopen_at_) return Reopen::kNotDue;
  std::string error;
  bool taken = false;
  if (port_.Reopen(&error, &taken)) {
    reopen_at_ = -1;
    reopen_failed_ = false;
    log_.Note("port " + port_.path() + " back");
    return Reopen::kBack;
  }
  log_.Note("port not back: " + error);
  // When the links are taken no retry is set; the caller decides what follows.
  if (taken) return Reopen::kTaken;
  reopen_at_ = now + kRetryOpenMs;
  // Marks the failure so that Pending stops holding off --idle-exit.
  reopen_failed_ = true;
  return Reopen::kLater;
}

void HangUps::ClosePort(long ms, int64_t now, const std::string& remark) {
  port_.CloseAndUnlink();
  reopen_at_ = now + ms;
  reopen_failed_ = false;
  log_.Note("hang-up: port closed for " + std::to_string(ms) + " ms" + remark);
}

}  // namespace pinpadsim
