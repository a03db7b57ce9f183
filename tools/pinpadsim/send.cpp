/*
 * Builds and writes the pad's outgoing traffic. SendFrame puts together a payload of path, type,
 * six-byte id and body, applies a step's FrameMods, frames it with BuildFrame, logs it and writes
 * it to pad.port; SendBytes writes bytes unframed. Both refresh pad.last_activity, even when the
 * port is closed and nothing is written. JoinFs and AckBody build FS-separated bodies.
 */
#include "send.h"

#include <cerrno>
#include <cstring>

#include "clock.h"
#include "frame.h"
#include "hex.h"

namespace pinpadsim {

// The type comes from byte 1 and the id from bytes 2 to 7; the path byte 0 is not kept.
Header HeaderOf(const std::string& payload) {
  Header h;
  h.type = static_cast<unsigned char>(payload[1]);
  h.id = payload.substr(2, 6);
  return h;
}

void SendFrame(Pad& pad, int path, const Header& h, const std::string& body, const char* what,
               const std::string& details, const FrameMods* mods) {
  Header use = h;
  Faults faults;
  // With mods, the path always comes from them (kDefaultPath unless path= was given); type and id
  // are overridden only when set.
  if (mods) {
    path = mods->path;
    if (mods->type >= 0) use.type = mods->type;
    if (!mods->id.empty()) use.id = mods->id;
    faults = mods->faults;
  }
  std::string payload;
  payload.push_back(static_cast<char>(path));
  payload.push_back(static_cast<char>(use.type));
  payload += use.id;
  payload += body;
  // Filling with '0' counts the header; a payload already at or over pad_to is left as it is.
  if (mods && mods->pad_to > 0 && payload.size() < static_cast<size_t>(mods->pad_to))
    payload.resize(static_cast<size_t>(mods->pad_to), '0');
  std::string frame = BuildFrame(payload, faults);
  std::string line = "tx " + simcommon::ToHex(frame) + " path=" + Byte2(path) + " type=" + Byte2(use.type) +
                     " id=" + Printable(use.id) + " " + what;
  if (!details.empty()) line += " " + details;
  if (mods && !mods->text.empty()) line += " [" + mods->text + "]";
  // Refreshed before the port check, so an attempt on a closed port still counts as activity.
  pad.last_activity = simcommon::NowMs();
  if (!pad.port.IsOpen()) {
    pad.log.Note(std::string("not sent (port closed): ") + what);
    return;
  }
  pad.log.Line(line);
  pad.log.console().Event("sent %s, %zu bytes", what, frame.size());
  if (!pad.port.Write(frame)) pad.log.Note(std::string("write failed: ") + what + ": " + std::strerror(errno));
}

void SendBytes(Pad& pad, const std::string& bytes, int64_t now) {
  pad.last_activity = now;
  if (!pad.port.IsOpen()) {
    pad.log.Note("not sent (port closed): bytes");
    return;
  }
  pad.log.Line("tx-raw " + simcommon::ToHex(bytes));
  if (!pad.port.Write(bytes)) pad.log.Note(std::string("write failed: bytes: ") + std::strerror(errno));
}

std::string JoinFs(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(kFs);
    out += fields[i];
  }
  return out;
}

// Example: lead kAck, code "00", text "OK" gives kAck FS 00 FS OK; an empty text still leaves the
// trailing FS.
std::string AckBody(unsigned char lead, const std::string& code, const std::string& text) {
  std::string body(1, static_cast<char>(lead));
  body.push_back(kFs);
  body += code;
  body.push_back(kFs);
  body += text;
  return body;
}

}  // namespace pinpadsim
