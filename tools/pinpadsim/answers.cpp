/*
 * Builds the pad's answers to the completion instructions 998 and 994 from the current
 * transaction's script line. Each instruction increments the transaction's own counter for that
 * instruction, which picks the k-th answer. Refuse carries out silent and NAK answers. Otherwise
 * the fields are assembled and sent on the default path. An answer with hangup_ms of 0 or more
 * starts a hang-up after it, also when it was silent or a NAK.
 */
#include "answers.h"

#include <time.h>

#include <cstdio>

#include "send.h"
#include "session.h"
#include "text.h"

namespace pinpadsim {
namespace {

// An index past the end or an empty field both give the fallback. With 3 request fields, index 3
// falls back.
std::string Field(const std::vector<std::string>& f, size_t i, const std::string& fallback) {
  return i < f.size() && !f[i].empty() ? f[i] : fallback;
}

// f[i] is field i+1 of the answer, so f[0] is field 1, the ACK byte.
std::vector<std::string> Fields998(const Txn& txn, const std::vector<std::string>& req) {
  char trace[24], when[64], ref[64], mmdd[32];
  // The last six digits of the transaction number, zero-padded: 1234567 gives "234567" and 42
  // gives "000042".
  std::snprintf(trace, sizeof trace, "%06ld", txn.number % 1000000);
  time_t t = time(nullptr);
  tm lt{};
  localtime_r(&t, &lt);
  // MMDDhhmmss in local time; tm_mon counts from 0, hence the +1.
  std::snprintf(when, sizeof when, "%02d%02d%02d%02d%02d", lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  // hhmmss followed by the six-digit trace, 12 characters in all.
  std::snprintf(ref, sizeof ref, "%02d%02d%02d%s", lt.tm_hour, lt.tm_min, lt.tm_sec, trace);
  std::snprintf(mmdd, sizeof mmdd, "%02d%02d", lt.tm_mon + 1, lt.tm_mday);
  std::string amount = Field(txn.request, 4, "000000000000");
  std::string name = simcommon::Trim(Field(txn.request, 5, ""), " ");
  if (name.empty()) name = "消费";
  // Fields not set below stay empty strings.
  std::vector<std::string> f(k998Fields);
  f[0] = std::string(1, static_cast<char>(kAck));
  f[1] = Field(req, 1, "123456789012345");
  f[2] = Field(req, 2, "12345678");
  f[3] = Field(req, 3, "模拟商户");
  f[5] = "08880000";          // acquirer
  f[6] = "08890000";          // issuer
  f[8] = "1234567890123456";  // card number
  f[10] = name;
  f[11] = "2812";    // expiry
  f[12] = "000001";  // batch
  f[13] = trace;
  f[14] = when;
  f[15] = "123456";  // authorisation
  f[16] = ref;
  f[17] = amount;
  f[21] = "QRN";
  f[22] = "1122334455667788";  // TC
  f[23] = "0000000000";        // TVR
  f[24] = "E800";              // TSI
  f[25] = "A000000999010101";  // AID
  f[26] = "0001";              // ATC
  f[27] = "DEBIT";
  f[31] = "0";
  f[32] = "0";
  f[38] = mmdd;        // settlement date
  f[39] = "12345678";  // unpredictable number
  f[40] = "7C00";      // AIP
  f[41] = "E0E1C8";    // terminal capabilities
  f[42] = "07010103A0A802010A010000000000";
  f[43] = "001";
  f[44] = "420300";
  f[45] = amount;
  f[46] = "000000000000";
  f[47] = "000000000000";
  f[53] = "000000000000";
  // The line's f998 items are applied last, so field N (1-based) replaces any default, including
  // field 1's ACK.
  for (const auto& [n, value] : txn.line->fields998) f[static_cast<size_t>(n - 1)] = value;
  return f;
}

// The transaction's line; before any transaction, the first line's.
const Line& TxnLine(Pad& pad) {
  if (!pad.txn.line) pad.txn.line = &LineFor(pad.opt, 1);
  return *pad.txn.line;
}

// Carries out a silent or NAK answer to `instruction`; false for an answer
// that gives data.
bool Refuse(Pad& pad, const Header& h, const Answer& a, const std::string& instruction) {
  // A silent answer is only noted; nothing goes on the wire.
  if (a.kind == Answer::kSilent) {
    pad.log.Note(instruction + " not answered (script)");
  } else if (a.kind == Answer::kNak) {
    SendFrame(pad, kDefaultPath, h, AckBody(kNak, a.code, ""), (instruction + "-nak").c_str(),
              "code=" + Printable(a.code));
  } else {
    // An answer that carries data is left to the caller to build.
    return false;
  }
  return true;
}

}  // namespace

void Answer998(Pad& pad, const Header& h, const std::vector<std::string>& req, int64_t now) {
  const Line& line = TxnLine(pad);
  // The counter is incremented first, so a transaction's first 998 picks answer 1.
  Answer a = Line::Pick(line.answers998, ++pad.txn.count998);
  if (!Refuse(pad, h, a, "998")) {
    std::vector<std::string> f = Fields998(pad.txn, req);
    // Resizing to N keeps fields 1..N; an N larger than the field count appends empty fields.
    if (a.has_count) f.resize(static_cast<size_t>(a.count));
    SendFrame(pad, kDefaultPath, h, JoinFs(f), "998-answer", "count=" + std::to_string(f.size()) + " " + FieldsText(f));
  }
  // Runs after any send, so the answer is queued before the port starts to close.
  if (a.hangup_ms >= 0) pad.hangups.Start(a.hangup_ms, now);
}

void Answer994(Pad& pad, const Header& h, int64_t now) {
  const Line& line = TxnLine(pad);
  Answer a = Line::Pick(line.answers994, ++pad.txn.count994);
  if (!Refuse(pad, h, a, "994")) {
    // The count is the answer's own number, else the number of script slip lines, else 2.
    long count = a.has_count ? a.count : line.slip_lines.empty() ? 2 : static_cast<long>(line.slip_lines.size());
    // nocount sends no lines. Otherwise an explicit SENT wins, else as many lines as counted, with
    // a negative count sending none. So "3/1" gives count 3 and one line, and "-1" gives count -1
    // and no lines.
    long sent = a.no_count ? 0 : a.sent >= 0 ? a.sent : (count > 0 ? count : 0);
    // count:TEXT replaces only the count's text; the lines sent still follow the numeric count.
    const std::string count_field = a.count_text.empty() ? std::to_string(count) : a.count_text;
    std::vector<std::string> f = {std::string(1, static_cast<char>(kAck)), count_field};
    // Drops the count field and leaves only the ACK byte before any lines.
    if (a.no_count) f.resize(1);
    for (long i = 0; i < sent; ++i) {
      if (static_cast<size_t>(i) < line.slip_lines.size()) {
        f.push_back(line.slip_lines[static_cast<size_t>(i)]);
      } else {
        char text[64];
        std::snprintf(text, sizeof text, "签购单第%ld行", i + 1);
        f.push_back(text);
      }
    }
    SendFrame(pad, kDefaultPath, h, JoinFs(f), "994-answer",
              "count=" + (a.no_count ? std::string("none") : count_field) + " lines=" + std::to_string(sent) + " " +
                  FieldsText(f));
  }
  if (a.hangup_ms >= 0) pad.hangups.Start(a.hangup_ms, now);
}

}  // namespace pinpadsim
