// The fault matrix seen from the till: tillora in file-interface mode on the
// PIN pad and host simulators. The till writes a request file (a sale or a
// void), starts tillora and reads the response file; once for every step of
// the payment and every fault that fits it, and once with tillora killed at
// each step and started again. Then the till asks for a good sale in the
// same folder. After each cell the promises to the till are checked:
//   a  the response read at the end: a payment the pad approved reads "00"
//      or "Y5", never another failure; one nobody charged never reads "00";
//      "ER" only when no bank call was made
//   b  the request is never lost: a whole response carrying the request's
//      tail is written for it, by the run itself or by the start after a kill
//   c  the hosts together received at most one copy of each payment request
//   d  the journal holds whole 288-byte records, one per approved payment
//   e  the next sale in the same folder is approved
#ifndef VEK_TESTS_FAULTMATRIX_TILL_MATRIX_H_
#define VEK_TESTS_FAULTMATRIX_TILL_MATRIX_H_

#include <string>
#include <vector>

namespace tillmatrix {

// One cell: the faulty payment's scripts and how the till is treated.
struct Cell {
  std::string group;  // the test that runs it (at most ten cells a group)
  std::string step;
  std::string fault;
  char type = 'C';                 // request type: C sale, D void
  std::string answer = ",000123";  // the void dialog's answer (--answer)
  std::string pad;                 // pad script line of the faulty payment; "" good
  std::string host = "echo";       // main host's line for the faulty payment
  bool main_refused = false;       // nothing listens at the main address
  bool host_back = false;          // the next sale finds a host there
  // Killing tillora: when this text shows in the pad's log (or, with
  // `kill_at_host`, once the host has a request; with `kill_at_slip`,
  // `kill_delay_ms` after the engine wrote the whole slip), the process
  // ends hard; the till then starts tillora again without a new request.
  std::string kill_on;
  bool kill_at_host = false;
  bool kill_at_slip = false;
  int kill_delay_ms = 0;
  // tillora prints the engine's template slip in two parts with a pause
  // between them before it answers the till.
  bool slip_by_tillora = false;
  bool posix_only = false;  // needs what wine cannot do reliably
};

// Where the built pieces are.
struct Paths {
  std::string kit;        // tillora, tillface and the libraries
  std::string config;     // the sample configuration
  std::string pinpadsim;  // native programs
  std::string hostsim;
  std::string work;  // a scratch folder
};

struct Outcome {
  std::string code;   // the response code the till read at the end
  std::string first;  // what the faulty run itself left ("--" killed)
  std::string next;   // the next sale's response code
  bool killed = false;
  bool held[5] = {true, true, true, true, true};  // a..e
  std::vector<std::string> why;                   // what broke, or why the cell could not run
  bool skipped = false;                           // not playable on this machine
  bool AllHeld() const;
};

// The cells, in the order the matrix shows them.
const std::vector<Cell>& Cells();

// Runs one cell on COM port `port` (1..10).
Outcome RunCell(const Cell& cell, const Paths& paths, int port);

// A row of the table in Markdown, and the table's head.
std::string MarkdownRow(const Cell& cell, const Outcome& outcome);
std::string MarkdownHeader();

}  // namespace tillmatrix

#endif  // VEK_TESTS_FAULTMATRIX_TILL_MATRIX_H_
