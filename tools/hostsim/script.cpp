/*
 * Turns one script line into a Line. The text is split on '|' into steps and each step on ';' into
 * actions. Each action is split into whitespace words, whose first word picks an Op and whose rest
 * fill bytes, a, b or sizes. ParseLine handles the line-level words "requests" and "close" itself
 * and checks their placement. It then ties the request count to the number of steps. PatternFrame
 * builds the frames that big and badlen describe.
 */
#include "script.h"

#include <cctype>

#include "hex.h"
#include "text.h"

namespace hostsim {
namespace {

using simcommon::ParseNumber;

// Bound for wait, split gaps and trickle pauses.
constexpr long kMaxMs = 3600000;           // one hour
// 16 × 65537 = 1048592 bytes: the most a badlen SENT or a split size may ask for.
constexpr long kMaxSent = 16 * kMaxFrame;  // a frame that lies about its length
constexpr long kMaxRequests = 100000;

// Keeps empty pieces: "a||b" gives "a", "" and "b", and a trailing '|' yields an empty step.
std::vector<std::string> SplitOn(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return parts;
    start = pos + 1;
  }
}

// Splits on runs of whitespace and never yields an empty word: "  wait  5 " gives "wait" and "5".
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Hex words joined: "00 03 414243" -> 00 03 41 42 43.
bool ParseHex(const std::vector<std::string>& words, size_t first, std::string* out) {
  std::string digits;
  for (size_t i = first; i < words.size(); ++i) digits += words[i];
  return simcommon::FromHex(digits, out);
}

// Each comma-separated part must be a number in 1..kMaxSent, or the whole list fails: "2,3" gives
// {2, 3}.
bool ParseSizes(const std::string& s, std::vector<long>* sizes) {
  sizes->clear();
  for (const std::string& part : SplitOn(s, ',')) {
    long n = 0;
    if (!ParseNumber(part, 1, kMaxSent, &n)) return false;
    sizes->push_back(n);
  }
  return !sizes->empty();
}

// w must be non-empty; ParseLine skips blank actions before calling.
bool ParseAction(const std::vector<std::string>& w, Action* act, std::string* error) {
  const std::string& name = w[0];
  size_t args = w.size() - 1;
  auto bad = [&](const char* usage) {
    *error = "\"" + name + "\" wants: " + usage;
    return false;
  };
  if (name == "echo") {
    if (args != 0) return bad("echo");
    act->op = Op::kEcho;
  } else if (name == "reply") {
    act->op = Op::kReply;
    if (args == 0 || !ParseHex(w, 1, &act->bytes)) return bad("reply HEX...");
  } else if (name == "reply-body") {
    std::string body;
    // reply-body 0102 gives the bytes 00 02 01 02. The 65535 cap keeps the body length within the
    // two length bytes.
    if (!ParseHex(w, 1, &body) || static_cast<long>(body.size()) > kMaxFrame - 2)
      return bad("reply-body [HEX...] (at most 65535 bytes)");
    act->op = Op::kReply;
    act->bytes.push_back(static_cast<char>(body.size() >> 8));
    act->bytes.push_back(static_cast<char>(body.size() & 0xff));
    act->bytes += body;
  } else if (name == "big") {
    act->op = Op::kBig;
    if (args != 1 || !ParseNumber(w[1], 2, kMaxFrame, &act->a)) return bad("big TOTAL (2..65537)");
  } else if (name == "badlen") {
    act->op = Op::kBadlen;
    if (args < 1 || args > 2 || !ParseNumber(w[1], 2, kMaxFrame, &act->a))
      return bad("badlen TOTAL [SENT] (TOTAL 2..65537)");
    // SENT defaults to TOTAL. Given explicitly, it may fall below or above the announced total.
    act->b = act->a;
    if (args == 2 && !ParseNumber(w[2], 0, kMaxSent, &act->b)) return bad("badlen TOTAL [SENT]");
  } else if (name == "wait") {
    act->op = Op::kWait;
    if (args != 1 || !ParseNumber(w[1], 0, kMaxMs, &act->a)) return bad("wait MS");
  } else if (name == "split") {
    act->op = Op::kSplit;
    act->a = 50;
    if (args < 1 || args > 2 || !ParseSizes(w[1], &act->sizes) || (args == 2 && !ParseNumber(w[2], 0, kMaxMs, &act->a)))
      return bad("split N1,N2,... [GAP]");
  } else if (name == "records") {
    act->op = Op::kSplit;
    // records is split with a gap of 0, so both share Op::kSplit.
    act->a = 0;
    if (args != 1 || !ParseSizes(w[1], &act->sizes)) return bad("records N1,N2,...");
  } else if (name == "trickle") {
    act->op = Op::kTrickle;
    if (args != 1 || !ParseNumber(w[1], 0, kMaxMs, &act->a)) return bad("trickle MS");
  } else if (name == "close-after-read") {
    if (args != 0) return bad("close-after-read");
    act->op = Op::kCloseNow;
  } else if (name == "renegotiate") {
    if (args != 0) return bad("renegotiate");
    act->op = Op::kRenegotiate;
  } else if (name == "silent") {
    if (args != 0) return bad("silent");
    act->op = Op::kSilent;
  } else {
    *error = "unknown action \"" + name + "\"";
    return false;
  }
  return true;
}

}  // namespace

bool ParseLine(const std::string& text, Line* line, std::string* error) {
  *line = Line();
  line->text = simcommon::Trim(text, simcommon::kSpaces);
  bool requests_given = false;
  bool first = true;
  // Splits the untrimmed text; only line->text is stored trimmed.
  for (const std::string& step_text : SplitOn(text, '|')) {
    std::vector<Action> step;
    for (const std::string& action_text : SplitOn(step_text, ';')) {
      std::vector<std::string> w = Words(action_text);
      if (w.empty()) continue;
      // close-after-read and silent must end their step, so any later action in the same step is
      // refused.
      if (!step.empty() && (step.back().op == Op::kCloseNow || step.back().op == Op::kSilent)) {
        *error = "nothing may follow close-after-read or silent in a step";
        return false;
      }
      // first tracks the first non-empty action of the whole line, so "requests" must come before
      // everything, even before a '|'.
      bool was_first = first;
      first = false;
      if (w[0] == "requests") {
        if (!was_first || w.size() != 2 || !ParseNumber(w[1], 1, kMaxRequests, &line->requests)) {
          *error = "\"requests K\" opens its line, once";
          return false;
        }
        requests_given = true;
        // requests takes no action slot, but its step is still pushed: "requests 3; echo" gives
        // one step holding echo, with requests 3.
        continue;
      }
      if (w[0] == "close") {
        // close must be the entire trimmed line.
        if (w.size() != 1 || simcommon::Trim(text, simcommon::kSpaces) != "close") {
          *error = "\"close\" stands alone on its line";
          return false;
        }
        line->close_at_accept = true;
        continue;
      }
      Action act;
      if (!ParseAction(w, &act, error)) return false;
      step.push_back(std::move(act));
    }
    line->steps.push_back(std::move(step));
  }
  if (line->close_at_accept) {
    line->steps.clear();
    return true;
  }
  // A line of only separators, such as "|;", has no action and fails. "requests 2" alone passes
  // with one empty step.
  bool any = requests_given;
  for (const auto& step : line->steps) any = any || !step.empty();
  if (!any) {
    *error = "empty line";
    return false;
  }
  long steps = static_cast<long>(line->steps.size());
  // "echo | silent" gives requests 2. "requests 5; echo | silent" keeps 5, and requests 3 to 5
  // reuse the last step through StepFor.
  if (!requests_given) line->requests = steps;
  if (line->requests < steps) {
    *error = "more steps than requests";
    return false;
  }
  return true;
}

// The length field says total - 2, and the body continues as i mod 251 until `sent` bytes exist.
// With total 5: sent 3 gives 00 03 00, and sent 6 gives 00 03 00 01 02 03.
std::string PatternFrame(long total, long sent) {
  std::string frame;
  frame.reserve(static_cast<size_t>(sent));
  long body = total - 2;
  frame.push_back(static_cast<char>((body >> 8) & 0xff));
  frame.push_back(static_cast<char>(body & 0xff));
  for (long i = 0; static_cast<long>(frame.size()) < sent; ++i) frame.push_back(static_cast<char>(i % 251));
  // Needed when sent is below 2, cutting into the length field itself.
  frame.resize(static_cast<size_t>(sent));
  return frame;
}

}  // namespace hostsim
