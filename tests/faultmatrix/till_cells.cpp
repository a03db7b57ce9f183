// The till's cells: sales and voids from a request file, each step with
// the faults that fit it, and tillora killed at each step. Groups hold at
// most ten cells, one COM port each, and run side by side. Faults that end
// quickly (a hang-up, a host's TIMEOUT) stand for the slower ones of the
// same step; the engine's own matrix plays the rest.
#include <string>
#include <vector>

#include "till_matrix.h"

namespace tillmatrix {

namespace {

// The pad's good conversation up to its final ACK, for payment 1.
const std::string kHostStep = "host 6000000000 0200 3020 01";
const std::string kGood = kHostStep + "; ack 00";

const std::string kNone = "none (good payment)";
const std::string kRequest = "transaction request";
const std::string kBack = "host reply relayed to the pad";
const std::string kAck = "final ACK";
const std::string kAtHost = "pad message relayed to the host";
const std::string k998 = "998 answer";
const std::string k994 = "994 slip";

Cell Pad(const std::string& group, char type, const std::string& step, const std::string& fault,
         const std::string& pad) {
  Cell c;
  c.group = group;
  c.type = type;
  c.step = step;
  c.fault = fault;
  c.pad = pad;
  return c;
}

Cell Host(const std::string& group, char type, const std::string& fault, const std::string& host) {
  Cell c = Pad(group, type, kAtHost, fault, "");
  c.host = host;
  return c;
}

// Nothing listens at the host's address; the next sale finds one there.
Cell Refused(const std::string& group, char type) {
  Cell c = Host(group, type, "connection refused, no spare", "echo");
  c.main_refused = true;
  c.host_back = true;
  return c;
}

// The sale's kills run under wine too (TerminateProcess); the void's, which
// add little beside them, only where the kill is a signal.
Cell Kill(const std::string& group, char type, const std::string& step, const std::string& pad, const std::string& on) {
  Cell c = Pad(group, type, step, "tillora killed, started again", pad);
  c.kill_on = on;
  c.posix_only = type == 'D';
  return c;
}

// Killed while it prints the slip (in the pause between its two parts):
// the payment is done and journalled, the till not yet answered.
Cell KillAtSlip(const std::string& group, char type) {
  Cell c = Kill(group, type, "tillora printing the slip", "", "");
  c.kill_at_slip = true;
  c.kill_delay_ms = 1000;
  c.slip_by_tillora = true;
  return c;
}

void SaleCells(std::vector<Cell>* v) {
  const std::string g = "TillSale";
  v->push_back(Pad(g, 'C', kNone, "none", ""));
  v->push_back(Pad(g, 'C', kRequest, "hang-up", "hangup 300"));
  v->push_back(Pad(g, 'C', kRequest, "NAK", "nak 51 declined"));
  v->push_back(Pad(g, 'C', kRequest, "0x55 frame, then silence", "send 6000000000 0200 3020 01 path=55"));
  v->push_back(Pad(g, 'C', kBack, "hang-up", "send 6000000000 0200 3020 01; hangup 300"));
  v->push_back(Pad(g, 'C', kBack, "silence", kHostStep));
  v->push_back(Pad(g, 'C', kBack, "NAK", kHostStep + "; nak 05 refused"));
  v->push_back(Pad(g, 'C', kBack, "0x55 frame, then silence", kHostStep + " path=55"));
  v->push_back(Pad(g, 'C', kAck, "ACK with a bad LRC", kHostStep + "; ack 00 lrc=bad"));

  const std::string h = "TillSaleHost";
  v->push_back(Refused(h, 'C'));
  v->push_back(Host(h, 'C', "closed after the request", "close-after-read"));
  v->push_back(Host(h, 'C', "silent past TIMEOUT", "silent"));
  v->push_back(Host(h, 'C', "reply cut short", "badlen 100 50"));
  v->push_back(Pad(h, 'C', k998, "silence", kGood + "; 998 silent"));
  v->push_back(Pad(h, 'C', k998, "0x55 frames, 998 silent (recovery)", kHostStep + " path=55; 998 silent"));
  v->push_back(Pad(h, 'C', k994, "NAK", kGood + "; 994 nak"));
  // A pad that answers with the sale it completed before.
  v->push_back(
      Pad(h, 'C', k998, "0x55 frames, 998 of another amount (recovery)", kHostStep + " path=55; f998 18 000000000202"));
}

void VoidCells(std::vector<Cell>* v) {
  const std::string g = "TillVoid";
  v->push_back(Pad(g, 'D', kNone, "none", ""));
  {
    Cell c = Pad(g, 'D', "void dialog", "left with Esc", "");
    c.answer = "ESC";
    v->push_back(c);
  }
  v->push_back(Pad(g, 'D', kRequest, "hang-up", "hangup 300"));
  v->push_back(Pad(g, 'D', kRequest, "NAK", "nak 51 declined"));
  v->push_back(Pad(g, 'D', kRequest, "0x55 frame, then silence", "send 6000000000 0200 3020 01 path=55"));
  v->push_back(Pad(g, 'D', kBack, "silence", kHostStep));
  v->push_back(Pad(g, 'D', kAck, "ACK with a bad LRC", kHostStep + "; ack 00 lrc=bad"));
  v->push_back(Refused(g, 'D'));
  v->push_back(Host(g, 'D', "silent past TIMEOUT", "silent"));
}

void KillCells(std::vector<Cell>* v) {
  const std::string g = "TillKill";
  v->push_back(Kill(g, 'C', "link test", "", " link-test "));
  v->push_back(Kill(g, 'C', kRequest, "wait 3000; " + kGood, " request "));
  {
    Cell c = Kill(g, 'C', kAtHost, "", "");
    c.host = "wait 3000; echo";
    c.kill_at_host = true;
    v->push_back(c);
  }
  v->push_back(Kill(g, 'C', kBack, kHostStep + "; wait 3000; ack 00", " host-reply "));
  v->push_back(Kill(g, 'C', kAck, "", " ack code=00"));
  v->push_back(Kill(g, 'C', "journal write", "", " 998-answer "));
  v->push_back(Kill(g, 'C', k998, kGood + "; 998 silent", " 998 fields="));
  v->push_back(Kill(g, 'C', k994, kGood + "; 994 silent", " 994 fields="));
  v->push_back(KillAtSlip(g, 'C'));

  const std::string d = "TillKillVoid";
  v->push_back(Kill(d, 'D', kRequest, "wait 3000; " + kGood, " request "));
  v->push_back(Kill(d, 'D', kBack, kHostStep + "; wait 3000; ack 00", " host-reply "));
  v->push_back(Kill(d, 'D', k994, kGood + "; 994 silent", " 994 fields="));
  v->push_back(KillAtSlip(d, 'D'));
}

std::vector<Cell> Build() {
  std::vector<Cell> v;
  SaleCells(&v);
  VoidCells(&v);
  KillCells(&v);
  return v;
}

}  // namespace

const std::vector<Cell>& Cells() {
  static const std::vector<Cell> cells = Build();
  return cells;
}

}  // namespace tillmatrix
