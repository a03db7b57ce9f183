// pinpadsim: a PIN pad for tests and for integrators without one.
//
// One thread and one poll loop over the port. Incoming bytes go through a
// frame reader that judges them as the engine would; every frame (good or
// bad) is logged as it arrives, whatever the script is doing.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "console.h"
#include "frame.h"
#include "options.h"
#include "pad.h"
#include "receive.h"
#include "session.h"
#include "start.h"
#include "stop.h"

namespace pinpadsim {
namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kReadsPerRound = 16;  // bounds one round's reading

// Runs the pad until a stop signal, --idle-exit, --max-transactions or
// every link taken. The exit status.
int Loop(Pad& pad) {
  using simcommon::g_stop;
  using simcommon::NowMs;
  const Options& opt = pad.opt;
  std::string error;
  if (!pad.port.Open(&error)) {
    pad.log.console().Error("%s", error.c_str());
    pad.port.RemoveLinks();
    return 1;
  }
  pad.log.Note("port " + pad.port.path() + " ready");

  simcommon::StopAwareWait waiter;
  FrameReader reader(opt.byte_timeout_ms);
  std::vector<FrameReader::Item> items;
  pad.last_activity = NowMs();
  const char* why = "signal";
  while (!g_stop) {
    int64_t now = NowMs();
    pad.hangups.Continue(now);
    HangUps::Reopen reopen = pad.hangups.ReopenWhenDue(now);
    if (reopen != HangUps::Reopen::kNotDue) reader.Reset();
    if (reopen == HangUps::Reopen::kTaken) {
      why = "links taken";
      break;
    }
    Advance(pad, now);
    bool pending = Pending(pad) || reader.Deadline() >= 0;
    if (!pending && simcommon::IdleOver(opt.idle_exit_ms, pad.last_activity, now)) {
      why = "idle";
      break;
    }
    bool all_done = opt.max_transactions > 0 && pad.requests >= opt.max_transactions;
    if (all_done && !pending && now - pad.last_activity >= opt.linger_ms) {
      why = "all transactions done";
      break;
    }

    simcommon::Wakeup wakeup(now + 60000);
    wakeup.Earlier(reader.Deadline());
    wakeup.Earlier(pad.hangups.reopen_at());
    if (pad.hangups.settling()) wakeup.Earlier(now + kHangUpPollMs);
    // A timer that waits for the port to come back wakes with the port.
    const Txn& txn = pad.txn;
    if (txn.state == Txn::kWaitReply || (txn.state == Txn::kTimer && !pad.hangups.PortDown()))
      wakeup.Earlier(txn.until);
    if (txn.state == Txn::kRun) wakeup.Earlier(now);
    if (!pending && opt.idle_exit_ms > 0) wakeup.Earlier(pad.last_activity + opt.idle_exit_ms);
    if (all_done && !pending) wakeup.Earlier(pad.last_activity + opt.linger_ms);
    pollfd p{pad.port.fd(), POLLIN, 0};
    int n = waiter.Wait(&p, pad.port.IsOpen() ? 1 : 0, wakeup.WaitFrom(now));
    if (n < 0 && errno != EINTR) {
      pad.log.console().Error("poll failed: %s", std::strerror(errno));
      break;
    }
    if (g_stop) break;
    now = NowMs();
    items.clear();
    reader.Expire(now, &items);
    if (n > 0 && pad.port.IsOpen()) {
      char buf[kReadChunk];
      for (int k = 0; k < kReadsPerRound; ++k) {
        ssize_t r = read(pad.port.fd(), buf, sizeof buf);
        if (r > 0) {
          pad.last_activity = now;
          reader.Feed(std::string_view(buf, static_cast<size_t>(r)), now, &items);
          continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // A terminal set to return at once reads 0 when it holds nothing;
        // with a hang-up reported as well, the line is gone.
        if (r == 0 && !(p.revents & (POLLHUP | POLLERR))) break;
        // The line is gone (a device unplugged): try it again shortly.
        pad.log.Note(std::string("read failed: ") + (r == 0 ? "line hung up" : std::strerror(errno)));
        pad.hangups.LineLost(now);
        break;
      }
    }
    for (const FrameReader::Item& item : items) OnReaderItem(pad, item, now);
  }
  pad.port.RemoveLinks();
  pad.port.Close();
  pad.log.Note(std::string("exiting (") + why + "), " + std::to_string(pad.requests) + " transactions");
  return pad.check_failed ? 3 : 0;
}

int Run(const Options& opt, const simcommon::Console& console) {
  PadLog log(console);
  if (!opt.log_file.empty() && !log.Open(opt.log_file)) return 1;
  Port port(opt, log);
  HangUps hangups(port, log);
  Pad pad(opt, log, port, hangups);
  return Loop(pad);
}

}  // namespace
}  // namespace pinpadsim

int main(int argc, char** argv) {
  return simcommon::Main(argc, argv, "pinpadsim", pinpadsim::ParseOptions, pinpadsim::Run);
}
