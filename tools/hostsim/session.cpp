/*
 * Runs one hostsim connection through its script line, one step per request frame read. Advance
 * loops over the connection's state until a case has to wait or close. kRead starts the next
 * queued request, or closes when the peer ended or no request came in time. kHold throws input
 * away. kRun first flushes queued output, then honours a wait timer and a pending renegotiation,
 * then runs one action per pass. QueueReply cuts each reply as a kSplit or kTrickle action of the
 * same step says, and StartStep clears that mode for the next step.
 */
#include "session.h"

#include <openssl/err.h>

#include "tls.h"

namespace hostsim {
namespace {

// Queues one reply, cut into pieces as the step's mode says.
void QueueReply(Conn& c, const std::string& frame) {
  // An empty reply queues nothing, so no empty piece is ever queued for it.
  if (frame.empty()) return;
  // Without a mode the whole frame goes out as one piece carrying 0.
  if (!c.mode) {
    c.out.push_back({frame, 0});
    return;
  }
  // Example: a 10-byte frame with sizes {3, 4} gives pieces of 3, 4 and then the remaining 3;
  // under kTrickle it gives ten 1-byte pieces.
  size_t pos = 0;
  size_t i = 0;
  while (pos < frame.size()) {
    size_t size;
    if (c.mode->op == Op::kTrickle) {
      size = 1;
    } else if (i < c.mode->sizes.size()) {
      size = static_cast<size_t>(c.mode->sizes[i]);
    } else {
      size = frame.size() - pos;
    }
    // A size past the end, including a negative entry turned into a huge size_t, is clipped to
    // what is left. With sizes {8, 8} a 10-byte frame gives 8 and 2.
    if (size > frame.size() - pos) size = frame.size() - pos;
    // Only the first piece carries 0; every later piece carries the mode's a value.
    c.out.push_back({frame.substr(pos, size), pos == 0 ? 0 : c.mode->a});
    pos += size;
    ++i;
  }
}

// Takes the oldest queued request, removes its bytes from the queued count, and counts it as
// answered. It then looks up the step for that 1-based count and starts at its first action with
// no split or trickle mode.
void StartStep(Conn& c) {
  c.request = std::move(c.requests.front());
  c.requests.pop_front();
  c.queued_bytes -= c.request.size();
  ++c.answered;
  c.step = &c.line->StepFor(c.answered);
  c.next_action = 0;
  c.mode = nullptr;
  c.state = Conn::kRun;
}

}  // namespace

void Advance(Conn& c, int64_t now) {
  // Each break out of the switch goes round again, so the connection keeps running until some case
  // returns.
  for (;;) {
    switch (c.state) {
      case Conn::kHandshake:
      case Conn::kDone: return;
      case Conn::kRead:
        if (!c.requests.empty()) {
          StartStep(c);
          break;
        }
        // The peer's end is checked only when no request is queued, so requests already read are
        // still served first.
        if (c.peer_eof) return CloseConn(c, "peer closed");
        // last_rx is reset when a step finishes, so this time-out counts from the end of the last
        // step.
        if (now - c.last_rx >= c.env->opt.read_timeout_ms) return CloseConn(c, "no request in time");
        return;
      case Conn::kHold:
        // While holding, requests that arrive are dropped along with their byte count.
        c.requests.clear();
        c.queued_bytes = 0;
        if (c.peer_eof) return CloseConn(c, "peer closed");
        if (now - c.last_rx >= c.env->opt.read_timeout_ms) return CloseConn(c, "read timeout while holding");
        return;
      case Conn::kRun: {
        // Queued pieces must be written before the next action runs, so a wait, a renegotiation or
        // a close comes after the earlier replies.
        Flush f = FlushOut(c, now);
        if (f == Flush::kFailed) return CloseConn(c, "write error");
        if (f == Flush::kBlocked) {
          // Gives up only while a write is wanted and nothing has been sent for the read time-out,
          // counted from last_tx.
          if (c.want_write && now - c.last_tx >= c.env->opt.read_timeout_ms) return CloseConn(c, "peer takes no reply");
          return;
        }
        // A timer of -1 means none; kWait sets it to now plus the action's value.
        if (c.timer >= 0) {
          if (now < c.timer) return;
          c.timer = -1;
        }
        if (c.renegotiating) {
          // The new handshake runs inside the reads; a refusal fails them.
          if (SSL_renegotiate_pending(c.ssl) == 1) {
            if (c.peer_eof) return CloseConn(c, "peer closed");
            // last_tx was set when the renegotiation action ran, so the time-out counts from the
            // request.
            if (now - c.last_tx >= c.env->opt.read_timeout_ms) return CloseConn(c, "no renegotiation in time");
            return;
          }
          c.renegotiating = false;
          c.env->console.Event("conn %d: renegotiated", c.id);
        }
        if (c.next_action == c.step->size()) {
          // Example: with a line of 3 requests, the steps for requests 1 and 2 go back to reading,
          // and the third moves to hold.
          c.state = c.answered < c.line->requests ? Conn::kRead : Conn::kHold;
          c.last_rx = now;  // the wait for the peer starts now
          break;
        }
        // The index is advanced before the action runs, so the next pass takes the following
        // action even if this one set a timer or mode.
        const Action& a = (*c.step)[c.next_action++];
        switch (a.op) {
          case Op::kEcho: QueueReply(c, c.request); break;
          case Op::kReply: QueueReply(c, a.bytes); break;
          case Op::kBig: QueueReply(c, PatternFrame(a.a, a.a)); break;
          case Op::kBadlen: QueueReply(c, PatternFrame(a.a, a.b)); break;
          case Op::kWait: c.timer = now + a.a; break;
          case Op::kSplit:
          // The mode points at this action inside the step, and it stays in force for the rest of
          // the step's replies.
          case Op::kTrickle: c.mode = &a; break;
          case Op::kRenegotiate:
            // Without a TLS session the action does nothing.
            if (!c.ssl) break;
            // Clears stale errors so that TlsErrorText reports this attempt's error.
            ERR_clear_error();
            // The handshake is started only if SSL_renegotiate accepted the request; either
            // failure closes the connection.
            if (SSL_renegotiate(c.ssl) != 1 || SSL_do_handshake(c.ssl) != 1) {
              c.env->console.Event("conn %d: renegotiation not asked: %s", c.id, TlsErrorText().c_str());
              return CloseConn(c, "renegotiation not asked");
            }
            c.renegotiating = true;
            break;
          case Op::kCloseNow: return CloseConn(c, "close-after-read");
          // Hold takes over on the next pass, so the step's remaining actions never run.
          case Op::kSilent:
            c.state = Conn::kHold;
            c.last_rx = now;
            break;
        }
        // Every action that does not close updates last_tx, including wait and the mode switches.
        c.last_tx = now;
        break;
      }
    }
  }
}

}  // namespace hostsim
