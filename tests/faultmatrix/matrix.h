// The fault matrix: a sale through AllinOne on the PIN pad and host
// simulators, once for every step of the conversation and every fault that
// fits it, each followed by a good sale in a new process. After each cell
// the kit's promises are checked:
//   a  the hosts together received at most one copy of each payment request
//   b  when the pad approved, the till got "00" or the redo answer ("Y5",
//      "请重打上笔交易结果,确定交易是否成功!"), never another failure
//   c  the journal holds whole 288-byte records, one per approved sale
//   d  pos.ini and comm.ini are whole and readable
//   e  the next sale in the same folder is approved
//   f  no full card number in any log of the kit
#ifndef VEK_TESTS_FAULTMATRIX_MATRIX_H_
#define VEK_TESTS_FAULTMATRIX_MATRIX_H_

#include <string>
#include <vector>

namespace faultmatrix {

// What the folder or the machine does to the faulty sale.
enum class Env {
  kNone,
  kPrinterMissing,   // the parallel printer port leads nowhere
  kPrinterHung,      // the printer takes no byte (a full FIFO)
  kFull,             // files cannot grow past a few hundred bytes
  kReadOnlyJournal,  // tradelog, the slip file, pos.ini, comm.ini read-only
  kReadOnlySlip,
  kReadOnlyPosIni,
  kReadOnlyCommIni,
};

// One cell: the faulty sale's scripts and surroundings.
struct Cell {
  std::string group;  // the test that runs it (at most ten cells a group)
  std::string step;
  std::string fault;
  int mode = 0;                   // COMM_MODE: 0 plain TCP, 3 TLS
  std::string link_test = "ack";  // pinpadsim --link-test for the whole cell
  std::string pad;                // pad script line of the faulty sale; "" good
  std::string host = "echo";      // main host's line for the faulty sale
  bool main_refused = false;      // nothing listens at the main address
  bool spare = false;             // a spare host in the pool
  int print_report_type = 0;
  bool printing = false;  // print the slip on the parallel printer
  std::string pad_after;  // pad script line of the good sale ("" good)
  // The next sale finds a good pad on port + 5 (the first answers every
  // link test as `link_test` says); the engine looks there by itself.
  bool second_pad = false;
  // The next sale finds a host at the main address (it had none).
  bool host_back = false;
  Env env = Env::kNone;
  // Killing the till: when this text shows in the pad's log (or, with
  // `kill_at_host`, once the host has a request), SIGKILL.
  std::string kill_on;
  bool kill_at_host = false;
  bool posix_only = false;  // needs the machine's help (limits, mounts, kill)
};

// Where the built pieces are.
struct Paths {
  std::string kit;        // the built libraries
  std::string config;     // the sample configuration
  std::string tls;        // server.pem, server.key (native path)
  std::string pinpadsim;  // native programs
  std::string hostsim;
  std::string self;  // this program, which runs the sales
  std::string work;  // a scratch folder
};

struct Outcome {
  std::string code, text;                               // the faulty sale's response ("--" when killed)
  std::string next;                                     // the next sale's response code
  bool held[6] = {true, true, true, true, true, true};  // a..f
  std::vector<std::string> why;                         // what broke, or why the cell could not run
  bool skipped = false;                                 // not playable on this machine
  bool AllHeld() const;
};

// The cells, in the order the matrix shows them.
const std::vector<Cell>& Cells();

// Runs one cell on COM port `port` (1..10).
Outcome RunCell(const Cell& cell, const Paths& paths, int port);

// The child's side: one sale through AllinOne. Arguments after "--sale":
// KIT_FOLDER TILL_FOLDER AMOUNT OUT_FILE [ENV]; the response record goes
// to OUT_FILE. Returns the process's exit status.
int SaleMain(int argc, char** argv);

// A row of the matrix in Markdown.
std::string MarkdownRow(const Cell& cell, const Outcome& outcome);
std::string MarkdownHeader();

}  // namespace faultmatrix

#endif  // VEK_TESTS_FAULTMATRIX_MATRIX_H_
