/*
 * Runs one transaction at a time as a state machine held in pad.txn. StartTransaction picks the
 * script line for the request's number and sets kRun. Advance, given the current time, executes
 * steps until one must wait for a host reply, a pause or a hang-up, or until the steps run out.
 * OnHostReply moves a waiting host step back to kRun. kWaitReply and kTimer keep their deadline in
 * t.until, which Advance checks on each call.
 */
#include "session.h"

#include "hex.h"
#include "send.h"

namespace pinpadsim {

// An n below 1 counts as 1, and past the end the last line repeats: with 3 lines, n = 5 gives
// index 4, so lines[2].
const Line& LineFor(const Options& opt, long n) {
  size_t i = static_cast<size_t>(n < 1 ? 1 : n) - 1;
  return opt.lines[i < opt.lines.size() ? i : opt.lines.size() - 1];
}

bool Pending(const Pad& pad) {
  const Txn& t = pad.txn;
  return pad.hangups.Pending() || t.state == Txn::kRun || t.state == Txn::kWaitReply || t.state == Txn::kTimer;
}

void StartTransaction(Pad& pad, const Header& h, const std::vector<std::string>& fields) {
  // `requests` counts transactions started; the limit applies only when above 0.
  if (pad.opt.max_transactions > 0 && pad.requests >= pad.opt.max_transactions) {
    pad.log.Note("transaction request past --max-transactions: not answered");
    return;
  }
  Txn& t = pad.txn;
  if (t.state == Txn::kRun || t.state == Txn::kWaitReply || t.state == Txn::kTimer)
    pad.log.Note("transaction " + std::to_string(t.number) + " abandoned");
  // The reset clears next, waiting and until from the abandoned transaction.
  t = Txn();
  t.number = ++pad.requests;
  t.line = &LineFor(pad.opt, t.number);
  t.header = h;
  t.request = fields;
  t.state = Txn::kRun;
  pad.log.Note("transaction " + std::to_string(t.number) + ": " + t.line->text);
}

void Advance(Pad& pad, int64_t now) {
  Txn& t = pad.txn;
  for (;;) {
    switch (t.state) {
      case Txn::kNone:
      case Txn::kDone: return;
      case Txn::kWaitReply:
        // On timeout the transaction ends as kDone, and its remaining steps are not run.
        if (now < t.until) return;
        pad.log.Note("no host reply within --reply-timeout: transaction " + std::to_string(t.number) + " stops");
        t.state = Txn::kDone;
        return;
      case Txn::kTimer:
        // A hang-up holds the line until the port is back.
        if (now < t.until || pad.hangups.PortDown()) return;
        t.state = Txn::kRun;
        break;
      case Txn::kRun: {
        const std::vector<Step>& steps = t.line->steps;
        if (t.next >= steps.size()) {
          t.state = Txn::kDone;
          return;
        }
        const Step& s = steps[t.next++];
        const Header& h = t.header;
        switch (s.op) {
          case Op::kHost:
            SendFrame(pad, kDefaultPath, h, s.body, "host", "len=" + std::to_string(s.body.size()), &s.mods);
            t.state = Txn::kWaitReply;
            // Points into the line's steps, so OnHostReply can compare the reply with that step's
            // expect.
            t.waiting = &s;
            t.until = now + pad.opt.reply_timeout_ms;
            return;
          case Op::kSend:
            SendFrame(pad, kDefaultPath, h, s.body, "frame", "len=" + std::to_string(s.body.size()), &s.mods);
            break;
          case Op::kAck:
          case Op::kNak: {
            bool ack = s.op == Op::kAck;
            SendFrame(pad, kDefaultPath, h, AckBody(ack ? kAck : kNak, s.code, s.text), ack ? "ack" : "nak",
                      "code=" + Printable(s.code) + " text=" + Printable(s.text), &s.mods);
            break;
          }
          case Op::kWait:
            t.state = Txn::kTimer;
            t.until = now + s.ms;
            return;
          case Op::kBytes: SendBytes(pad, s.body, now); break;
          case Op::kHangup:
            pad.hangups.Start(s.ms, now);
            t.state = Txn::kTimer;
            t.until = now;
            return;
        }
        break;
      }
    }
  }
}

void OnHostReply(Pad& pad, const std::string& body) {
  Txn& t = pad.txn;
  if (t.state != Txn::kWaitReply) {
    pad.log.Note("host reply not awaited: dropped");
    return;
  }
  const Step& s = *t.waiting;
  if (s.check) {
    if (body == s.expect) {
      pad.log.Note("host reply as expected");
    } else {
      // check_failed is only ever set here, never cleared.
      pad.check_failed = true;
      pad.log.Note("host reply differs: want " + simcommon::ToHex(s.expect) + ", got " + simcommon::ToHex(body));
    }
  }
  t.state = Txn::kRun;
  t.waiting = nullptr;
}

}  // namespace pinpadsim
