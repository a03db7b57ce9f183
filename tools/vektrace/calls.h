// A log's entries grouped into calls of the till (AllinOne from begin to
// end, or the engine's vek_bankpos alone), each with its request, the
// conversation with the PIN pad and the host, its end and what went wrong.
#ifndef VEK_TOOLS_VEKTRACE_CALLS_H_
#define VEK_TOOLS_VEKTRACE_CALLS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log_reader.h"

namespace vektrace {

enum class Lane { kPad, kKit, kHost };

struct Event {
  std::string stamp;  // 14 digits, "" when unknown
  Lane lane = Lane::kKit;
  bool to_pad = false;               // a frame the kit sent (lane kPad)
  std::string what;                  // one line, clean
  std::vector<std::string> details;  // decoded fields, clean
};

struct Call {
  size_t number = 0;       // from 1, in log order
  std::string begin, end;  // 14-digit stamps
  bool ended = false;
  bool engine_only = false;  // the engine's entry without allgate around it
  std::string trans, trans_name, amount, lrc;
  std::vector<std::string> first_ran;  // codes and names run before the request
  std::vector<Event> events;
  std::optional<int> ret;
  std::string resp_code, resp_text;
  std::string meaning;  // what the end means for the cashier
  std::vector<std::string> flags;
  std::string last_step;      // for a call that never ended
  bool request_sent = false;  // the engine's last run handed a request to the host link
  bool reply_at_pad = false;  // a host reply was relayed to the pad
  int journal = -1;           // -1 not mentioned, 0 failed, 1 written
  std::string slip_source;    // where the engine takes the slip from
  std::string slip;           // how the slip was obtained or printed
};

// Groups the entries; lines outside any call are left out.
std::vector<Call> BuildCalls(const std::vector<Entry>& entries);

// A pad frame's payload decoded: a headline and its fields, masked.
// `asked` is "998" or "994" when the kit's last instruction asked for that
// answer.
Event DecodePadFrame(const std::vector<uint8_t>& payload, bool to_pad, const std::string& asked = "");

// What a return value and response code mean for the cashier.
std::string Meaning(std::optional<int> ret, const std::string& code);

}  // namespace vektrace

#endif  // VEK_TOOLS_VEKTRACE_CALLS_H_
