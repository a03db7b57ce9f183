/*
 * Turns each item from the frame reader into a log line and, for good frames, into the pad's
 * reply. Frames are dispatched on their first payload byte. 0x01 is a link test, answered as the
 * link-test option says. 0x03 is a request: either a 998, 994 or 991 command or the start of a
 * transaction. 0x06 is a host reply handed to OnHostReply. Other paths are only logged. Bad items
 * are logged with their reason and reported on the console as dropped, while noise is only logged.
 */
#include "receive.h"

#include "answers.h"
#include "clock.h"
#include "hex.h"
#include "send.h"
#include "session.h"

namespace pinpadsim {
namespace {

void OnFrame(Pad& pad, const std::string& wire, const std::string& payload, int64_t now) {
  std::string hex = simcommon::ToHex(wire);
  // A payload shorter than the header cannot be parsed, so it is logged and dropped.
  if (payload.size() < kHeaderSize) {
    pad.log.Line("rx " + hex + " short len=" + std::to_string(payload.size()));
    pad.log.Note("frame without a full header dropped");
    return;
  }
  // Read as unsigned, so a first byte of 0x83 gives 131 rather than a negative path.
  int path = static_cast<unsigned char>(payload[0]);
  Header h = HeaderOf(payload);
  std::string body = payload.substr(kHeaderSize);
  std::string head = "rx " + hex + " path=" + Byte2(path) + " type=" + Byte2(h.type) + " id=" + Printable(h.id) + " ";
  pad.log.console().Event("received path %02x, %zu bytes", path, wire.size());
  if (path == 0x01) {
    pad.log.Line(head + "link-test " + FieldsText(FsFields(body)));
    if (pad.opt.link_test == LinkTest::kAck) {
      SendFrame(pad, 0x02, h, std::string(1, static_cast<char>(kAck)), "link-ack", "");
      // Starts the hang-up timer after an ack when the option is zero or more; the flag keeps
      // later link tests from restarting it.
      if (pad.opt.link_test_hangup_ms >= 0 && !pad.link_test_hung_up) {
        pad.link_test_hung_up = true;
        pad.hangups.Start(pad.opt.link_test_hangup_ms, simcommon::NowMs());
      }
    } else if (pad.opt.link_test == LinkTest::kNak)
      SendFrame(pad, 0x02, h, std::string(1, static_cast<char>(kNak)), "link-nak", "");
    else
      pad.log.Note("link test not answered (--link-test silent)");
    return;
  }
  if (path == 0x03) {
    std::vector<std::string> fields = FsFields(body);
    const std::string& what = fields[0];
    // 991 is logged here but gets no answer.
    if (what == "998" || what == "994" || what == "991") {
      pad.log.Line(head + what + " " + FieldsText(fields));
      if (what == "998")
        Answer998(pad, h, fields, now);
      else if (what == "994")
        Answer994(pad, h, now);
      return;
    }
    pad.log.Line(head + "request " + FieldsText(fields));
    StartTransaction(pad, h, fields);
    return;
  }
  if (path == 0x06) {
    pad.log.Line(head + "host-reply len=" + std::to_string(body.size()));
    OnHostReply(pad, body);
    return;
  }
  pad.log.Line(head + "other len=" + std::to_string(body.size()));
}

}  // namespace

void OnReaderItem(Pad& pad, const FrameReader::Item& item, int64_t now) {
  using Kind = FrameReader::Kind;
  switch (item.kind) {
    case Kind::kFrame: OnFrame(pad, item.wire, item.payload, now); return;
    // Noise returns early, so it never reaches the console's dropped-frame event.
    case Kind::kNoise: pad.log.Line("rx-noise " + simcommon::ToHex(item.wire)); return;
    case Kind::kBadLength: pad.log.Line("rx-bad " + simcommon::ToHex(item.wire) + " length above 4096"); break;
    case Kind::kNoEtx: pad.log.Line("rx-bad " + simcommon::ToHex(item.wire) + " no ETX"); break;
    case Kind::kBadLrc: pad.log.Line("rx-bad " + simcommon::ToHex(item.wire) + " bad LRC"); break;
    case Kind::kCutShort: pad.log.Line("rx-bad " + simcommon::ToHex(item.wire) + " cut short"); break;
  }
  // Reached only by the four bad-frame kinds, which break out of the switch instead of returning.
  pad.log.console().Event("bad frame dropped, %zu bytes", item.wire.size());
}

}  // namespace pinpadsim
