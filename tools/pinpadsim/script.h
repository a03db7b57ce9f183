// pinpadsim's script: what the pad does in each transaction. The syntax is
// described in pinpadsim's --help text.
#ifndef VEK_TOOLS_PINPADSIM_SCRIPT_H_
#define VEK_TOOLS_PINPADSIM_SCRIPT_H_

#include <map>
#include <string>
#include <vector>

#include "frame.h"

namespace pinpadsim {

// Fields of the answer to instruction 998.
inline constexpr int k998Fields = 57;
// Default path byte of the pad's transaction frames.
inline constexpr int kDefaultPath = 0x03;
// Default length of a hang-up.
inline constexpr long kDefaultHangupMs = 3000;

enum class Op {
  kHost,    // send a host-bound frame, then wait for the relayed reply
  kSend,    // send a frame, wait for nothing
  kAck,     // final ACK
  kNak,     // final NAK
  kWait,    // pause `ms`
  kBytes,   // write `body` as it is
  kHangup,  // close the port for `ms`
};

// How a frame step departs from a well-formed frame in its transaction.
struct FrameMods {
  int path = kDefaultPath;
  int type = -1;   // -1: the transaction request's
  std::string id;  // empty: the transaction request's
  Faults faults;
  long pad_to = -1;  // payload filled with '0' up to this size
  std::string text;  // the modifiers as written, for the log
};

struct Step {
  Op op = Op::kSend;
  std::string body;    // host, send: body; bytes: the bytes
  bool check = false;  // host: compare the reply with `expect`
  std::string expect;
  std::string code, text;  // ack, nak
  long ms = 0;             // wait, hangup
  FrameMods mods;
  std::string source;  // the step as written
};

// One answer to instruction 998 or 994.
struct Answer {
  enum Kind { kGive, kNak, kSilent };
  Kind kind = kGive;
  bool has_count = false;
  long count = 0;           // 998: fields sent; 994: line count
  long sent = -1;           // 994: lines sent (-1: as many as counted)
  bool no_count = false;    // 994: the answer ends before its count field
  std::string count_text;   // 994: sent as the count field when not empty
  std::string code = "96";  // nak
  long hangup_ms = -1;      // >= 0: close the port this long after answering
};

// One script line: the fate of one transaction.
struct Line {
  std::string text;
  std::vector<Step> steps;
  std::vector<Answer> answers998, answers994;  // k-th instruction, last repeats
  std::map<int, std::string> fields998;        // field number -> value
  std::vector<std::string> slip_lines;

  // Answer to occurrence `n` (from 1) of an instruction.
  static Answer Pick(const std::vector<Answer>& list, long n) {
    if (list.empty()) return Answer();
    size_t i = static_cast<size_t>(n - 1);
    return list[i < list.size() ? i : list.size() - 1];
  }
};

// Parses one line; on failure returns false with a reason in `error`.
bool ParseLine(const std::string& text, Line* line, std::string* error);

// Text for the wire: valid UTF-8 is converted to GBK (false when a
// character has no GBK form); anything else is taken as GBK already.
bool ToGbk(const std::string& text, std::string* out);

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_SCRIPT_H_
