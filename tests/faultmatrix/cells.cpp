// The matrix's cells: each step of a sale with the faults that fit it.
// Groups hold at most ten cells, one COM port each, and run side by side.
#include <string>
#include <tuple>
#include <vector>

#include "matrix.h"

namespace faultmatrix {

namespace {

// The pad's good conversation up to its final ACK, for sale 1.
const std::string kHostStep = "host 6000000000 0200 3020 01";
// The host step and then ACK 00 make a sale that completes. Many scripts below append a later
// fault to this, or stop after kHostStep to leave out the ACK.
const std::string kGood = kHostStep + "; ack 00";

// Builds a cell whose fault lives in the pad's script. Every field not set here keeps the Cell
// default, so the cell uses plain TCP with no environment.
Cell Pad(const std::string& group, const std::string& step, const std::string& fault, const std::string& pad) {
  Cell c;
  c.group = group;
  c.step = step;
  c.fault = fault;
  c.pad = pad;
  return c;
}

// Mode 3 goes to its own group, HostTls, and gets an extra host step in front of kGood. The pad
// then sees the authentication exchange before the sale's exchange. Each host cell starts with a
// spare in the pool, and only the callers clear it.
Cell Host(int mode, const std::string& fault, const std::string& host) {
  Cell c;
  c.group = mode == 3 ? "HostTls" : "Host";
  c.step = mode == 3 ? "host exchange (TLS)" : "pad message relayed to the host";
  c.fault = fault;
  c.mode = mode;
  c.host = host;
  c.spare = true;
  if (mode == 3) c.pad = "host 2020202020 0800 0000; " + kGood;
  return c;
}

// Environments are applied by ApplySaleEnv through rlimits and mount namespaces, so these cells
// are marked to run on POSIX only.
Cell WithEnv(Cell c, Env env) {
  c.env = env;
  c.posix_only = true;
  return c;
}

// kill_on is the point of the conversation at which the till is killed. Killing needs a separate
// process, so kill cells are POSIX only too.
Cell Kill(const std::string& step, const std::string& pad, const std::string& on) {
  Cell c = Pad("Kill", step, "till killed (SIGKILL)", pad);
  c.kill_on = on;
  c.posix_only = true;
  return c;
}

// The order of the cells here is the order Cells() returns. Cells that share a group name run
// together, up to ten per group.
std::vector<Cell> Build() {
  std::vector<Cell> v;
  // The link test and the transaction request.
  // A pad that fails its link test makes the engine look on every port:
  // each of these cells runs alone.
  for (auto [group, fault, answer] : {std::tuple<const char*, const char*, const char*>{"LinkTestNak", "NAK", "nak"},
                                      {"LinkTestSilence", "silence", "silent"},
                                      {"LinkTestHangup", "hang-up", "ack+hangup:300"}}) {
    // Each tuple has its own group name, so each link-test cell is a group of one and runs alone,
    // as the comment above requires. second_pad is set on these cells.
    Cell c = Pad(group, "link test", fault, "");
    c.link_test = answer;
    c.second_pad = true;
    v.push_back(c);
  }
  const std::string req = "transaction request";
  v.push_back(Pad("LinkTestAndRequest", req, "hang-up", "hangup 300"));
  v.push_back(Pad("LinkTestAndRequest", req, "silence", "wait 1"));
  v.push_back(Pad("LinkTestAndRequest", req, "frame with a bad LRC", kHostStep + " lrc=bad; ack 00"));
  v.push_back(Pad("LinkTestAndRequest", req, "frame with another PACK_ID", kHostStep + " id=999999; ack 00"));
  v.push_back(Pad("LinkTestAndRequest", req, "NAK", "nak 51 declined"));
  v.push_back(Pad("LinkTestAndRequest", req, "0x55 frame, then silence", "send 6000000000 0200 3020 01 path=55"));

  // What the pad does with the host's reply, and its final ACK.
  const std::string back = "host reply relayed to the pad";
  v.push_back(Pad("PadAfterHost", back, "hang-up", "send 6000000000 0200 3020 01; hangup 300"));
  // Silence here means the script ends after the host step, so the pad never sends its final ACK.
  v.push_back(Pad("PadAfterHost", back, "silence", kHostStep));
  v.push_back(Pad("PadAfterHost", back, "NAK", kHostStep + "; nak 05 refused"));
  v.push_back(Pad("PadAfterHost", back, "0x55 frame, then silence", kHostStep + " path=55"));
  const std::string ack = "final ACK";
  v.push_back(Pad("PadAfterHost", ack, "ACK with a bad LRC", kHostStep + "; ack 00 lrc=bad"));
  v.push_back(Pad("PadAfterHost", ack, "ACK with another PACK_ID", kHostStep + "; ack 00 id=999999"));
  v.push_back(Pad("PadAfterHost", ack, "hang-up after the ACK", kGood + "; hangup 300"));
  v.push_back(Pad("PadAfterHost", ack, "0x55 ACK with a bad LRC", kHostStep + " path=55; ack 00 lrc=bad"));

  // The completion's instructions.
  const std::string r998 = "998 answer";
  v.push_back(Pad("Completion", r998, "NAK", kGood + "; 998 nak"));
  v.push_back(Pad("Completion", r998, "silence", kGood + "; 998 silent"));
  // 56 fields stands for a 998 answer cut short. The 994 cut below counts 5 lines but sends only
  // 2.
  v.push_back(Pad("Completion", r998, "cut short (56 fields)", kGood + "; 998 56"));
  v.push_back(Pad("Completion", r998, "hang-up after the answer", kGood + "; 998 full+hangup:300"));
  const std::string r994 = "994 slip";
  v.push_back(Pad("Completion", r994, "NAK", kGood + "; 994 nak"));
  v.push_back(Pad("Completion", r994, "silence", kGood + "; 994 silent"));
  v.push_back(Pad("Completion", r994, "cut short (5 lines counted, 2 sent)", kGood + "; 994 5/2"));
  v.push_back(Pad("Completion", r994, "hang-up after the answer", kGood + "; 994 2+hangup:300"));
  {
    // This is a recovery case: the 0x55 path is taken and then the 998 answer never comes.
    Cell c = Pad("Completion", r998, "0x55 frames, 998 silent (recovery)", kHostStep + " path=55; 998 silent");
    v.push_back(c);
  }
  // A pad that answers with the transaction it completed before.
  v.push_back(Pad("Completion", r998, "0x55 frames, 998 of another amount (recovery)",
                  kHostStep + " path=55; f998 18 000000000202"));

  // The host's side, plain TCP with a spare in the pool.
  {
    // The main host refuses the connection while a spare remains, so the sale has somewhere to go
    // instead.
    Cell c = Host(0, "connection refused", "echo");
    c.main_refused = true;
    v.push_back(c);
  }
  v.push_back(Host(0, "closed after the request", "close-after-read"));
  v.push_back(Host(0, "silent past TIMEOUT", "silent"));
  v.push_back(Host(0, "reply cut short", "badlen 100 50"));
  v.push_back(Host(0, "over-long reply", "big 5000"));
  v.push_back(Host(0, "reply trickled byte by byte", "trickle 30; echo"));
  {
    // With the main host refused and spare cleared, no host is left in the pool; host_back is set
    // on this cell.
    Cell c = Host(0, "connection refused, no spare", "echo");
    c.main_refused = true;
    c.spare = false;
    c.host_back = true;
    v.push_back(c);
  }

  // TLS: the authentication message opens the connection the transaction
  // message then takes.
  {
    // A TLS host script has two parts split by "|": the first answers the authentication message
    // and the second the transaction message. A single part, as in "close" or "silent", fails the
    // authentication itself.
    Cell c = Host(3, "connection refused", "echo | echo");
    c.main_refused = true;
    v.push_back(c);
  }
  v.push_back(Host(3, "handshake failure", "close"));
  v.push_back(Host(3, "silent authentication", "silent"));
  v.push_back(Host(3, "closed after the request", "echo | close-after-read"));
  v.push_back(Host(3, "silent past TIMEOUT", "echo | silent"));
  v.push_back(Host(3, "reply cut short", "echo | badlen 100 50"));
  v.push_back(Host(3, "over-long reply", "echo | big 5000"));
  v.push_back(Host(3, "reply trickled byte by byte", "echo | trickle 30; echo"));

  // The till's surroundings.
  {
    // c is reassigned for the second printer cell, so printing has to be set again.
    Cell c = WithEnv(Pad("Environment", "slip printing", "printer missing", ""), Env::kPrinterMissing);
    c.printing = true;
    v.push_back(c);
    c = WithEnv(Pad("Environment", "slip printing", "printer hung", ""), Env::kPrinterHung);
    c.printing = true;
    v.push_back(c);
  }
  v.push_back(WithEnv(Pad("Environment", "journal write", "folder full", ""), Env::kFull));
  v.push_back(WithEnv(Pad("Environment", "journal write", "tradelog read-only", ""), Env::kReadOnlyJournal));
  v.push_back(WithEnv(Pad("Environment", "994 slip", "slip file read-only", ""), Env::kReadOnlySlip));
  {
    // The pad's NAK A0 (sign on) drives the sale to the pos.ini write-back, where the read-only
    // file or the full folder then fails it.
    const std::string signon = kHostStep + "; nak A0 sign on";
    v.push_back(WithEnv(Pad("Environment", "pos.ini write-back (sign-on state)", "pos.ini read-only", signon),
                        Env::kReadOnlyPosIni));
    v.push_back(WithEnv(Pad("Environment", "pos.ini write-back (sign-on state)", "folder full", signon), Env::kFull));
  }
  // The main host is refused so the spare is used, which leads to the comm.ini write-back that
  // this environment breaks.
  for (Env env : {Env::kReadOnlyCommIni, Env::kFull}) {
    Cell c = Host(0, env == Env::kFull ? "folder full" : "comm.ini read-only", "echo");
    c.group = "Environment";
    c.step = "comm.ini write-back (spare)";
    c.main_refused = true;
    v.push_back(WithEnv(c, env));
  }

  // The till killed at each step; the next sale runs in a new process.
  v.push_back(Kill("link test", "", " link-test "));
  // The pad waits 3000 ms before its good answer, which leaves time to kill the till while the
  // request is outstanding.
  v.push_back(Kill(req, "wait 3000; " + kGood, " request "));
  {
    // The kill comes while the host holds the relayed message for 3000 ms, not at a pad line, so
    // kill_on stays empty.
    Cell c = Kill("pad message relayed to the host", "", "");
    c.host = "wait 3000; echo";
    c.kill_at_host = true;
    v.push_back(c);
  }
  v.push_back(Kill(back, kHostStep + "; wait 3000; ack 00", " host-reply "));
  v.push_back(Kill(ack, "", " ack code=00"));
  v.push_back(Kill("journal write", "", " 998-answer "));
  v.push_back(Kill(r998, kGood + "; 998 silent", " 998 fields="));
  v.push_back(Kill(r994, kGood + "; 994 silent", " 994 fields="));
  {
    // A hung printer keeps the sale in slip printing when the 994 answer arrives, so the kill
    // lands there.
    Cell c = Kill("slip printing", "", " 994-answer ");
    c.env = Env::kPrinterHung;
    c.printing = true;
    v.push_back(c);
  }
  return v;
}

}  // namespace

// The list is built on the first call and shared after that; C++ runs the initialisation of the
// function-local static only once, even across threads.
const std::vector<Cell>& Cells() {
  static const std::vector<Cell> cells = Build();
  return cells;
}

}  // namespace faultmatrix
