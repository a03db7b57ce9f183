/*
 * Turns a till's parsed log entries into calls. BuildCalls feeds every Entry in order to one
 * Builder, which opens a Call at each allgate "begin AllinOne", or at an engine begin when no call
 * is open, and closes it at the matching end line. In between, allgate, engine and host-link lines
 * fill the current Call's fields, events, flags and last step. Pad byte dumps are described by
 * DecodePadFrame after card data is masked. The Builder carries state from entry to entry: the
 * host event that takes details, the instruction the pad's next frame answers, and the ports
 * opened in the engine's run. A call with no end line gets a verdict from how far its request had
 * got.
 */
#include "calls.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/card_mask.h"

namespace vektrace {

namespace {

// Field separator inside pad frame bodies.
constexpr uint8_t kFs = 0x1C;
// Pad frame header: byte 0 path, byte 1 type, bytes 2 to 7 PACK_ID; the body starts after it.
constexpr size_t kHeader = 8;
// ACK and NAK are read as the first byte of a pad answer's body.
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;

// substr clamps, so an s shorter than p compares unequal instead of throwing.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool Has(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// The text between the first "[" after `key` and the next "]".
std::string Bracket(std::string_view s, std::string_view key = {}) {
  // Without a key the search starts at the beginning. With one it starts after the key, so
  // Bracket("len=[12] PACK_TYPE=[3]", "PACK_TYPE=") gives "3". An unclosed "[" yields the rest of
  // the line.
  size_t at = key.empty() ? 0 : s.find(key);
  if (at == std::string_view::npos) return "";
  at = s.find('[', at + key.size());
  if (at == std::string_view::npos) return "";
  const size_t end = s.find(']', at + 1);
  return std::string(s.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
}

std::optional<int> Number(const std::string& s) {
  // At most 11 characters keeps "-2147483647" possible and v far from long long overflow. "-"
  // alone, "+5", " 5" and "" give nothing; "-13" gives -13, and "-2147483648" is refused by the
  // range check.
  if (s.empty() || s.size() > 11) return std::nullopt;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (s[0] == '-') v = -v;
  if (v < -2147483647LL || v > 2147483647LL) return std::nullopt;
  return static_cast<int>(v);
}

// Empty fields between separators are kept, but an empty field after a final separator is dropped:
// "a<FS><FS>b" gives {"a", "", "b"}, and "a<FS>" gives {"a"}.
std::vector<std::string> FsFields(const uint8_t* p, size_t n) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == kFs) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(p[i]));
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Only the low byte is printed, as two lowercase digits: 0x55 gives "55".
std::string Hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02x", v & 0xFF);
  return b;
}

// The response codes whose NAK asks the terminal to sign on again.
bool AsksSignOn(const std::string& code) {
  // Exact string matches only; a code with trailing spaces does not match.
  static constexpr const char* kCodes[] = {"03", "22", "57", "58", "66", "77", "94", "96", "97", "99", "A0", "A4"};
  for (const char* c : kCodes) {
    if (code == c) return true;
  }
  return false;
}

// Keeps flags unique in first-seen order, since several log lines can raise the same flag for one
// call.
void AddFlag(Call* c, const std::string& f) {
  for (const std::string& have : c->flags) {
    if (have == f) return;
  }
  c->flags.push_back(f);
}

}  // namespace

// `asked` is the instruction the kit last sent to the pad. It decides whether a frame from the pad
// is read as a 998 answer, a 994 slip or a plain ACK, NAK or field list.
Event DecodePadFrame(const std::vector<uint8_t>& raw, bool to_pad, const std::string& asked) {
  Event e;
  e.lane = Lane::kPad;
  e.to_pad = to_pad;
  // Card data is hidden on a copy before anything is read from it.
  const std::vector<uint8_t> p = common::MaskedPadPayload(raw.data(), static_cast<long long>(raw.size()));
  // Under eight bytes there is no complete header, so only the size is reported.
  if (p.size() < kHeader) {
    e.what = std::string(to_pad ? "to pad" : "from pad") + ": short frame of " + std::to_string(p.size()) + " bytes";
    return e;
  }
  const uint8_t path = p[0];
  const std::string id(reinterpret_cast<const char*>(&p[2]), 6);
  const uint8_t* body = p.data() + kHeader;
  const size_t n = p.size() - kHeader;
  e.details.push_back("path " + Hex2(path) + ", type " + Hex2(p[1]) + ", PACK_ID " + Clean(id));
  std::string what;
  if (to_pad) {
    if (path == 0x01) {
      what = "link test 999";
    } else if (path == 0x06) {
      what = "host reply relayed, " + std::to_string(n) + " bytes";
    } else {
      // The first field names the instruction; the masked copy is split for every field except the
      // ones read from raw below.
      const std::vector<std::string> f = FsFields(body, n);
      const std::string first = f.empty() ? "" : f[0];
      if (first == "998") {
        what = "998 result data request";
        // The merchant and sequence numbers are read from the frame as it
        // was: the masked copy hides every long digit run.
        const std::vector<std::string> whole = FsFields(raw.data() + kHeader, raw.size() - kHeader);
        auto at = [&](size_t i) { return i < whole.size() ? whole[i] : std::string(); };
        if (f.size() > 1) e.details.push_back("merchant " + CleanMerchant(at(1)));
        if (f.size() > 2) e.details.push_back("terminal " + Clean(f[2]));
        if (f.size() > 3) e.details.push_back("merchant name " + Clean(f[3]));
        if (f.size() > 5) e.details.push_back("seq " + CleanSequence(at(5)));
      } else if (first == "991") {
        what = "991 print slip on the pad";
        if (f.size() > 1) e.details.push_back("trace " + Clean(f[1]));
      } else if (first == "994") {
        what = "994 slip request";
        if (f.size() > 1) e.details.push_back("trace " + Clean(f[1]));
      } else {
        what = "transaction request " + Clean(first);
        static constexpr const char* kNames[] = {"code", "old trace", "old reference", "old date", "amount",
                                                 "name", "",          "lumo code"};
        // kNames follows field position. Field 0 is the code itself, field 6 has no name and is
        // skipped, empty fields are skipped, and field 4 is shown through WithYuan. Fields {"001",
        // "", "", "", "100"} give "code 001" and "amount " plus WithYuan("100").
        for (size_t i = 0; i < f.size() && i < 8; ++i) {
          if (kNames[i][0] == '\0' || f[i].empty()) continue;
          const std::string v = Clean(f[i]);
          e.details.push_back(std::string(kNames[i]) + " " + (i == 4 ? WithYuan(v) : v));
        }
      }
    }
    // Paths 01, 03 and 06 are the ones the labels above already account for; any other path is
    // appended so it is not lost.
    if (path != 0x01 && path != 0x03 && path != 0x06) what += " (path " + Hex2(path) + ")";
  } else {
    const std::vector<std::string> af = FsFields(body, n);
    // Read as a 998 answer only when the body does not open with NAK, the frame is not a link test
    // answer (path 02), and the kit's previous frame asked for 998.
    if (n > 0 && body[0] != kNak && path != 0x02 && asked == "998") {
      what = "998 answer, " + std::to_string(af.size()) + " fields";
      static constexpr std::pair<int, const char*> kNamed[] = {
          {2, "merchant"},       {3, "terminal"}, {9, "card"},
          {11, "name"},          {13, "batch"},   {14, "trace"},
          {15, "date and time"}, {18, "amount"},  {22, "card organisation"}};
      for (const auto& [i, name] : kNamed) {
        // kNamed numbers fields from 1, so skipping any i above the field count keeps af[i - 1] in
        // range. With 20 fields, field 22 is skipped.
        if (static_cast<size_t>(i) > af.size()) continue;
        const std::string& v = af[i - 1];
        const std::string shown = i == 2 ? CleanMerchant(v) : i == 18 ? WithYuan(Clean(v)) : Clean(v);
        e.details.push_back(std::string(name) + " " + shown);
      }
    } else if (n > 0 && body[0] != kNak && path != 0x02 && asked == "994") {
      // Field 0 and the line count in field 1 are not slip lines, so 5 fields give 3 lines.
      what = "994 slip answer, " + std::to_string(af.size() > 1 ? af.size() - 2 : 0) + " lines";
      if (af.size() > 1) e.details.push_back("line count " + Clean(af[1]));
      for (size_t i = 2; i < af.size(); ++i) e.details.push_back("| " + Clean(af[i]));
    } else if (n > 0 && (body[0] == kAck || body[0] == kNak)) {
      const std::vector<std::string> f = FsFields(body, n);
      const std::string code = f.size() > 1 ? f[1] : "";
      const std::string text = f.size() > 2 ? f[2] : "";
      what = body[0] == kAck ? "ACK" : "NAK";
      if (!code.empty()) what += " " + Clean(code);
      if (!text.empty()) what += " " + Clean(text);
      if (path == 0x02) what += " (link test answer)";
    } else if (path == 0x02) {
      what = "link test answer";
    } else {
      const std::vector<std::string> f = FsFields(body, n);
      // A host-bound message is binary; an answer of fields reads as text.
      what = "host-bound message, " + std::to_string(n) + " bytes";
      // Three or more fields are taken as a text answer and listed from field 1, up to 60; fewer
      // leave the byte count as the only description.
      if (f.size() >= 3) {
        what = "answer of " + std::to_string(f.size()) + " fields";
        for (size_t i = 0; i < f.size() && i < 60; ++i) {
          if (!f[i].empty()) e.details.push_back("field " + std::to_string(i + 1) + " " + Clean(f[i]));
        }
      }
    }
    if (path == 0x55) what += " [path 55: recovery]";
  }
  e.what = std::string(to_pad ? "kit -> pad: " : "pad -> kit: ") + what;
  return e;
}

// "00" is approved whatever the return value. With no return value, "ER", an empty code and any
// other code each get their own text. Otherwise the engine's return decides, and -11 also depends
// on whether the code is one that asks for sign-on.
std::string Meaning(std::optional<int> ret, const std::string& code) {
  if (code == "00") return "approved";
  if (!ret) {
    if (code == "ER") return "stopped by allgate before the engine ran (cancelled, unknown code, bad amount, busy)";
    return code.empty() ? "no result in the log" : "declined or refused by the host or pad";
  }
  switch (*ret) {
    case -1:
    case -2: return "the kit's configuration is incomplete: fix pos.ini or transtype.ini";
    case -3: return "no PIN pad answers on any port: check the pad's cable and power";
    case -4: return "the host link library is missing: reinstall the kit";
    case -8:
    case -9: return "the pad stopped answering before the host's reply reached it: nothing was charged, sell again";
    case -10:
      return "the pad went silent after the host's reply reached it: check the last transaction before selling "
             "again";
    case -11:
      return AsksSignOn(code) ? "refused by the pad; the terminal signs on again before the next sale"
                              : "refused by the pad: not charged";
    case -12: return "the host could not be reached: check the network, nothing was charged";
    case -13: return "the host did not answer: check the last transaction before selling again";
    case -14: return "the host's reply could not be passed to the pad: check the last transaction before selling again";
    case -15: return "the pad refused the result data during recovery: check the last transaction";
    case -17: return "declined: not charged";
    case -18: return "another call was running: wait and try again";
    default: return "ended with " + std::to_string(*ret);
  }
}

namespace {

// "998" or "994" for a frame that asks for that answer, else "".
std::string Asked(const std::vector<uint8_t>& p) {
  // Needs path 03 and three body bytes; it reads the unmasked frame, so the instruction digits are
  // never hidden.
  if (p.size() < kHeader + 3 || p[0] != 0x03) return "";
  const std::string first(reinterpret_cast<const char*>(&p[kHeader]), 3);
  return first == "998" || first == "994" ? first : "";
}

class Builder {
 public:
  explicit Builder(std::deque<Call>* calls) : calls_(calls) {}

  // Every allgate begin opens a new call. An engine begin opens one only when no call is open or
  // the current one has ended, so an engine run inside an AllinOne call joins it and a run outside
  // one becomes an engine-only call. Each engine begin resets the request, reply and port-count
  // state for that run.
  void Take(const Entry& e) {
    const std::string stamp = FullStamp(e.stamp);
    const std::string& t = e.text;
    if (e.source == Source::kAllgate && StartsWith(t, "begin AllinOne")) {
      Open(stamp, false);
      return;
    }
    if (e.source == Source::kEngine && StartsWith(t, "begin vek_bankpos")) {
      if (cur_ == nullptr || cur_->ended) Open(stamp, true);
      cur_->request_sent = false;
      cur_->reply_at_pad = false;
      pad_opens_ = 0;
      Kit(stamp, "engine: begin");
      Step("engine started");
      return;
    }
    // Entries before the first call belong to no call and are dropped.
    if (cur_ == nullptr) return;
    if (e.dump) {
      if (StartsWith(t, "向串口发送数据len") || StartsWith(t, "成功接收串口数据len")) {
        // Only the sending prefix is tested; a dump matched above without it is taken as a frame
        // from the pad.
        const bool to_pad = StartsWith(t, "向串口");
        // Decoded with the instruction the kit sent before. Only then is asked_ replaced by what
        // this outgoing frame asks, ready for the pad's next answer.
        Event ev = DecodePadFrame(e.bytes, to_pad, asked_);
        if (to_pad) asked_ = Asked(e.bytes);
        ev.stamp = stamp;
        if (!to_pad) PadFrom(e.bytes, &ev);
        // An outgoing frame with path 06 is the relayed host reply, which DecodePadFrame labels as
        // such.
        if (to_pad && !e.bytes.empty() && e.bytes[0] == 0x06) cur_->reply_at_pad = true;
        Step(ev.what);
        cur_->events.push_back(ev);
        // From now on the engine's text lines about pad frames add no events, so frames are not
        // listed twice.
        pad_dumps_ = true;
        return;
      }
      if (e.source == Source::kHostlink) {
        HostDump(e, stamp);
        return;
      }
    }
    switch (e.source) {
      case Source::kAllgate: Allgate(e, stamp); break;
      case Source::kEngine: Engine(e, stamp); break;
      case Source::kHostlink: Host(e, stamp); break;
    }
  }

  // For a log that stops inside a call.
  void Finish() {
    if (cur_ != nullptr && !cur_->ended) Unended();
  }

 private:
  // Growing a deque at the back keeps earlier calls where they are, so taking back() here is safe
  // across later opens. Numbers start at 1.
  void Open(const std::string& stamp, bool engine_only) {
    if (cur_ != nullptr && !cur_->ended) Unended();
    calls_->push_back(Call());
    cur_ = &calls_->back();
    cur_->number = calls_->size();
    cur_->begin = stamp;
    cur_->engine_only = engine_only;
    host_open_ = false;
    pad_dumps_ = false;
    pending_code_.clear();
    pending_name_.clear();
  }

  void Unended() {
    // Unended reads reply_at_pad before request_sent: a reply at the pad implies the request went
    // out, so it gives the stronger warning.
    std::string f = "never ended (the till process died) after: " + cur_->last_step;
    f += cur_->reply_at_pad ? "; a host reply had reached the pad" : "; no host reply had reached the pad";
    AddFlag(cur_, f);
    // Once a request may have reached the host, only the host's record
    // tells whether the card was charged.
    if (cur_->meaning.empty()) {
      cur_->meaning = cur_->reply_at_pad   ? "the till died after the host's reply reached the pad: check the last "
                                             "transaction before selling again"
                      : cur_->request_sent ? "the till died while the host had the request, before its reply reached "
                                             "the pad: check the last transaction before selling again"
                                           : "the till died before any request reached the host: nothing was charged";
    }
  }

  void Close(const std::string& stamp) {
    cur_->ended = true;
    cur_->end = stamp;
    // A meaning set earlier, as Unended sets it, is kept.
    if (cur_->meaning.empty()) cur_->meaning = Meaning(cur_->ret, cur_->resp_code);
    if (cur_->ret == -10) AddFlag(cur_, "redo answer: the recovery did not confirm the transaction");
    if (cur_->ret == -13) AddFlag(cur_, "host did not answer");
    if (cur_->ret == -11 && AsksSignOn(cur_->resp_code))
      AddFlag(cur_, "NAK asking for sign-on (" + cur_->resp_code + ")");
  }

  void Step(const std::string& s) { cur_->last_step = s; }

  // Returns the new event so callers can add details to it at once, as the host send line does.
  Event& Kit(const std::string& stamp, const std::string& what, Lane lane = Lane::kKit) {
    Event ev;
    ev.stamp = stamp;
    ev.lane = lane;
    ev.what = what;
    cur_->events.push_back(ev);
    return cur_->events.back();
  }

  void PadFrom(const std::vector<uint8_t>& bytes, Event* ev) {
    // Reads the unmasked bytes: a path byte of 0x55, or a NAK whose field 1 is a sign-on code,
    // adds a flag even where the dump also produced an event.
    if (bytes.size() >= kHeader && bytes[0] == 0x55) AddFlag(cur_, "recovery: the pad sent path 0x55");
    if (bytes.size() > kHeader && bytes[kHeader] == kNak) {
      const std::vector<std::string> f = FsFields(bytes.data() + kHeader, bytes.size() - kHeader);
      if (f.size() > 1 && AsksSignOn(f[1])) AddFlag(cur_, "NAK asking for sign-on (" + Clean(f[1]) + ")");
    }
    (void)ev;
  }

  void Allgate(const Entry& e, const std::string& stamp) {
    const std::string& t = e.text;
    if (StartsWith(t, "传入参数trans=")) {
      cur_->trans = Clean(Bracket(t));
    } else if (StartsWith(t, "传入参数amount=")) {
      cur_->amount = Clean(Bracket(t));
    } else if (StartsWith(t, "传入参数lrc=")) {
      cur_->lrc = Clean(Bracket(t));
    } else if (StartsWith(t, "交易代码=")) {
      pending_code_ = Clean(Bracket(t, "交易代码="));
      pending_name_ = Clean(Bracket(t, "中文名="));
      // The running code matches when it equals the first three characters of the trans passed in:
      // trans "001..." with code "001" names the call. Any other code, such as one run before the
      // sale, goes to first_ran.
      if (!cur_->trans.empty() && pending_code_ == cur_->trans.substr(0, 3)) {
        cur_->trans_name = pending_name_;
      } else {
        cur_->first_ran.push_back(pending_code_ + " " + pending_name_);
      }
      Kit(stamp, "allgate: run " + pending_code_ + " " + pending_name_);
    } else if (StartsWith(t, "vek_bankpos iRet=")) {
      const std::optional<int> r = Number(Bracket(t));
      // The return is kept only when the last code run was the requested one, so an earlier
      // automatic step's return does not become the call's result.
      if (!cur_->trans.empty() && pending_code_ == cur_->trans.substr(0, 3)) cur_->ret = r;
      Kit(stamp, "allgate: engine returned " + Clean(Bracket(t)));
    } else if (StartsWith(t, "传出参数resp_code=")) {
      cur_->resp_code = Clean(Bracket(t));
    } else if (StartsWith(t, "传出参数resp_chin=")) {
      cur_->resp_text = Clean(Bracket(t));
      while (!cur_->resp_text.empty() && cur_->resp_text.back() == ' ') cur_->resp_text.pop_back();
    } else if (StartsWith(t, "end AllinOne")) {
      Kit(stamp, "allgate: end");
      Close(stamp);
    } else if (StartsWith(t, "自动签到结算失败")) {
      Kit(stamp, "allgate: automatic settlement or sign-on failed");
    } else if ((e.level == 1 || e.level == 2)) {
      Kit(stamp, "allgate: error: " + Clean(t));
    }
  }

  void Engine(const Entry& e, const std::string& stamp) {
    const std::string& t = e.text;
    if (StartsWith(t, "end vek_bankpos")) {
      Kit(stamp, "engine: end");
      Step("engine ended");
      // Only an engine-only call ends here; an AllinOne call waits for the allgate end.
      if (cur_->engine_only) Close(stamp);
    } else if (StartsWith(t, "PrintReportType=")) {
      static constexpr const char* kSources[] = {"the PIN pad's slip lines (994)", "the slip template",
                                                 "the PIN pad, which prints it", "the host's print data"};
      const std::optional<int> n = Number(Bracket(t));
      // Values 0 to 3 index kSources; anything else, including non-numbers, is shown raw.
      cur_->slip_source = n && *n >= 0 && *n <= 3 ? kSources[*n] : "PrintReportType " + Clean(Bracket(t));
    } else if (StartsWith(t, "PIN_COM=")) {
      pad_port_ = Clean(Bracket(t));
    } else if (StartsWith(t, "PIN_BAND=")) {
      pad_speed_ = Clean(Bracket(t));
    } else if (StartsWith(t, "打开串口成功")) {
      // The configured port is the first one tried; after a failed link
      // test the engine goes on to the other ports, which its log does not
      // name.
      std::string what = "pad link: port open";
      // The count is reset at each engine begin. The first open names the configured port, and
      // every later open in the run is a search.
      if (pad_opens_++ > 0) {
        what = "pad link: another port open, looking for the pad";
      } else if (!pad_port_.empty()) {
        what += ", COM" + pad_port_;
      }
      if (!pad_speed_.empty()) what += ", speed setting " + pad_speed_;
      Kit(stamp, what, Lane::kPad);
    } else if (StartsWith(t, "send,gsTermgsFilein.PACK_TYPE")) {
      Event& ev = Kit(stamp, "engine -> host: " + Clean(Bracket(t, "len=")) + " bytes", Lane::kHost);
      ev.details.push_back("type " + Clean(Bracket(t, "PACK_TYPE=")));
      Step("host call");
      // A new request clears reply_at_pad, so a reply to an earlier request in the same call does
      // not count for this one.
      cur_->request_sent = true;
      cur_->reply_at_pad = false;
    } else if (StartsWith(t, "VEK_CommToSrv,dataLen=")) {
      const std::optional<int> r = Number(Bracket(t));
      std::string what = "host -> engine: ";
      // A non-numeric length is shown raw; 0 means no answer and a negative value a failed link,
      // e.g. "link failed (-2)".
      if (!r) {
        what += Clean(Bracket(t));
      } else if (*r > 0) {
        what += std::to_string(*r) + " bytes";
      } else if (*r == 0) {
        what += "no answer";
      } else {
        what += "link failed (" + std::to_string(*r) + ")";
      }
      Kit(stamp, what, Lane::kHost);
      Step(what);
      if (r && *r == 0) AddFlag(cur_, "host did not answer");
      // The engine relays a reply at once; a dump of that frame, where the
      // log has one, confirms it.
      if (r && *r > 0) cur_->reply_at_pad = true;
    } else if (StartsWith(t, "主机无应答")) {
      AddFlag(cur_, "host did not answer");
    } else if (StartsWith(t, "收到的数据ID不一致")) {
      AddFlag(cur_, "frame with another PACK_ID");
      Kit(stamp, "pad -> kit: frame with another PACK_ID " + Clean(Bracket(t, "recv PACK_ID=")), Lane::kPad);
    } else if (StartsWith(t, "接收串口数据成功,pathflag=")) {
      const std::string pf = Bracket(t);
      if (pf == "55") AddFlag(cur_, "recovery: the pad sent path 0x55");
      // Without dumps, this text line is the only record of the frame.
      if (!pad_dumps_) Kit(stamp, "pad -> kit: frame, path " + Clean(pf), Lane::kPad);
      Step("frame from the pad, path " + Clean(pf));
    } else if (StartsWith(t, "收到键盘返回ACK")) {
      if (!pad_dumps_)
        Kit(stamp, "pad -> kit: ACK " + Clean(Bracket(t, "rspcode=")) + " " + Clean(Bracket(t, "resp_chin=")),
            Lane::kPad);
      Step("final ACK");
    } else if (StartsWith(t, "收到键盘返回NAK,rspcode")) {
      const std::string code = Bracket(t, "rspcode");
      if (AsksSignOn(code)) AddFlag(cur_, "NAK asking for sign-on (" + Clean(code) + ")");
      Kit(stamp, "engine: NAK " + Clean(code) + " " + Clean(Bracket(t, "resp_chin")));
    } else if (StartsWith(t, "接收串口数据失败,经过键盘确认")) {
      Kit(stamp, "engine: recovery confirmed the transaction");
    } else if (StartsWith(t, "接收串口数据失败")) {
      Kit(stamp,
          "engine: no frame from the pad in time" +
              (Has(t, "timeout=") ? " (" + Clean(Bracket(t, "timeout=")) + " s)" : std::string()),
          Lane::kPad);
      Step("waiting for the pad");
    } else if (StartsWith(t, "发送998指令") || StartsWith(t, "发送994指令") || StartsWith(t, "第一次发送991指令") ||
               StartsWith(t, "管理类交易从994指令取签购单")) {
      if (!pad_dumps_) Kit(stamp, "engine: " + Clean(t), Lane::kPad);
      Step(Clean(t));
    } else if (StartsWith(t, "金融交易写流水文件") || StartsWith(t, "金融类交易需要写流水")) {
      // Only an unset journal becomes 1, so a failure already recorded as 0 stays.
      if (cur_->journal < 0) cur_->journal = 1;
      Kit(stamp, "engine: journal record");
    } else if (StartsWith(t, "写流水文件") || (StartsWith(t, "打开[tradelog]") && Has(t, "失败"))) {
      cur_->journal = 0;
      AddFlag(cur_, "journal write failed");
      Kit(stamp, "engine: journal write failed");
    } else if (StartsWith(t, "后台取签购单失败") || StartsWith(t, "取签购单信息失败") ||
               StartsWith(t, "自定义签购单打印失败")) {
      AddFlag(cur_, "slip not obtained");
      cur_->slip = Clean(t);
      Kit(stamp, "engine: " + Clean(t));
    } else if (StartsWith(t, "生成签购单") || StartsWith(t, "Vek_PrintReceipt iRet=") ||
               StartsWith(t, "签购单打印失败")) {
      cur_->slip = Clean(t);
      Kit(stamp, "engine: slip: " + Clean(t));
    } else if ((e.level == 1 || e.level == 2)) {
      Kit(stamp, "engine: error: " + Clean(t));
    }
  }

  void Host(const Entry& e, const std::string& stamp) {
    const std::string& t = e.text;
    if (StartsWith(t, "[HLP_CommToSrv]begin")) {
      Kit(stamp, "host link: call", Lane::kHost);
      cur_->request_sent = true;
      // The index, not a reference, is kept: later pushes into events must not leave it dangling.
      host_index_ = cur_->events.size() - 1;
      host_open_ = true;
      host_begin_ = stamp;
      return;
    }
    // Outside a host call only error lines are kept, as events of their own.
    if (!host_open_ || host_index_ >= cur_->events.size()) {
      if ((e.level == 1 || e.level == 2)) Kit(stamp, "host link: error: " + Clean(t), Lane::kHost);
      return;
    }
    Event& h = cur_->events[host_index_];
    if (StartsWith(t, "通讯连接方式=")) {
      static constexpr const char* kModes[] = {"plain TCP", "outside SSL library", "outside SSL library", "TLS 1.2"};
      const std::optional<int> m = Number(Bracket(t));
      // Values 0 to 3 name the mode; others show only the raw value.
      h.details.push_back("mode " + Clean(Bracket(t)) + (m && *m >= 0 && *m <= 3 ? std::string(" ") + kModes[*m] : ""));
    } else if (StartsWith(t, "主服务器IP=")) {
      h.details.push_back("address " + Clean(Bracket(t)));
    } else if (StartsWith(t, "主服务器端口=")) {
      h.details.push_back("port " + Clean(Bracket(t)));
    } else if (StartsWith(t, "超时时间=")) {
      h.details.push_back("timeout " + Clean(Bracket(t)) + " s");
    } else if (Has(t, "连接成功，备用地址")) {
      AddFlag(cur_, "spare taken");
      h.details.push_back("spare taken: " + Clean(Bracket(t, "ip=")) + ":" + Clean(Bracket(t, "port=")));
    } else if (Has(t, "全部连接失败")) {
      h.details.push_back("no address answered");
    } else if (StartsWith(t, "iRet=")) {
      h.details.push_back("result " + Clean(Bracket(t)));
    } else if (StartsWith(t, "[HLP_CommToSrv]end")) {
      const long long a = StampSeconds(host_begin_);
      const long long b = StampSeconds(stamp);
      // A negative StampSeconds means a stamp it could not read; b < a, as across midnight, also
      // gives no duration.
      if (a >= 0 && b >= a) h.details.push_back("took " + std::to_string(b - a) + " s");
      host_open_ = false;
    } else if ((e.level == 1 || e.level == 2) && !StartsWith(t, "dll所在的全路径") &&
               !StartsWith(t, "[HLP_GetCfgItem]")) {
      // Those two are written as errors in every call: the library's folder
      // and a missing optional key.
      h.details.push_back("error: " + Clean(t));
    }
  }

  void HostDump(const Entry& e, const std::string& stamp) {
    (void)stamp;
    if (!host_open_ || host_index_ >= cur_->events.size()) return;
    // Host messages are masked before anything is counted or shown.
    const std::vector<uint8_t> m = common::MaskedHostMessage(e.bytes.data(), static_cast<long long>(e.bytes.size()));
    std::string what = StartsWith(e.text, "发送TCP数据") || StartsWith(e.text, "交易报文") ? "sent "
                       : StartsWith(e.text, "验证报文")                                    ? "sent authentication "
                                                                                           : "received ";
    what += std::to_string(m.size()) + " bytes";
    // The first two bytes are read big-endian: 0x01 0x2C gives length 300.
    if (m.size() >= 2) what += " (length bytes " + std::to_string(m[0] * 256 + m[1]) + ")";
    // The same bytes may be dumped twice on their way (exchange and entry).
    std::vector<std::string>& d = cur_->events[host_index_].details;
    // Only a repeat of the last detail is suppressed.
    if (d.empty() || d.back() != what) d.push_back(what);
  }

  std::deque<Call>* calls_;  // a deque: cur_ stays valid as calls are added
  Call* cur_ = nullptr;
  bool host_open_ = false;
  size_t host_index_ = 0;
  std::string host_begin_;
  std::string pending_code_, pending_name_;
  bool pad_dumps_ = false;            // the call's frames come as dumps, not only as lines
  std::string asked_;                 // the instruction the pad's next frame answers
  std::string pad_port_, pad_speed_;  // PIN_COM and PIN_BAND of the engine's run
  int pad_opens_ = 0;                 // ports opened in the engine's run
};

}  // namespace

// Calls are built in a deque, so pointers to them stay valid, and moved into a vector once all
// entries are taken.
std::vector<Call> BuildCalls(const std::vector<Entry>& entries) {
  std::deque<Call> calls;
  Builder b(&calls);
  for (const Entry& e : entries) b.Take(e);
  b.Finish();
  return std::vector<Call>(std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
}

}  // namespace vektrace
