// The PIN pad: the configured port opened at the configured speed and the
// link test sent, nothing else; when it stays silent, COM1..COM10 are tried
// as the kit's own search would. pos.ini is never written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex/pad_frame.h"
#include "check.h"
#include "config_keys.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "port_held.h"
#include "till_files.h"

namespace vekcheck {
namespace {

constexpr int kLastScannedPort = 10;
// The link test's answer may take this long (the kit waits longer, but a
// pad that is there answers at once).
constexpr int kLinkTestSeconds = 1;
// No port takes longer than this, whatever comes in.
constexpr int64_t kPortBudgetMs = 2000;

enum class PadAnswer { kAck, kRefused, kSilent, kNotOpened, kHeld };

class PortSource : public carvex::PadByteSource {
 public:
  explicit PortSource(platform::SerialPort& port) : port_(port) {}
  int Read(uint8_t* buf, int n, int timeout_ms) override { return port_.WaitRead(buf, n, timeout_ms); }

 private:
  platform::SerialPort& port_;
};

struct PadLine {
  int band = 0;
  int parity = 0;
  uint8_t pack_type = 1;
};

int BaudOfBand(int band) { return band == 1 ? 115200 : 9600; }

// Sends the link test "999" and reads the answer: path 02, the same type
// and identifier, body ACK.
PadAnswer LinkTest(platform::SerialPort& port, const PadLine& line) {
  static const char kId[] = "VKCHK0";
  uint8_t request[12] = {0x01, line.pack_type};
  std::memcpy(request + 2, kId, 6);
  std::memcpy(request + 8, "999\x1D", 4);
  uint8_t frame[sizeof request + carvex::kPadFrameOverhead];
  int len = carvex::BuildPadFrame(request, sizeof request, frame);
  port.Purge(false);
  if (port.Write(frame, len) != len) return PadAnswer::kSilent;
  PortSource source(port);
  uint8_t answer[carvex::kPadMaxPayload];
  // Answers to someone else are skipped, within the same bound.
  const int64_t stop_at = platform::CurrentClock()->MonotonicMs() + kPortBudgetMs;
  for (;;) {
    uint16_t n = 0;
    if (carvex::ReadPadFrame(source, answer, &n, kLinkTestSeconds, stop_at) != carvex::kPadReadOk)
      return PadAnswer::kSilent;
    if (n < 9 || std::memcmp(answer + 2, kId, 6) != 0) continue;
    return answer[8] == 0x06 ? PadAnswer::kAck : PadAnswer::kRefused;
  }
}

PadAnswer TryPort(int number, const PadLine& line) {
  std::string name = "COM" + std::to_string(number);
  if (PortHeldByOther(platform::PortDevicePath(name))) return PadAnswer::kHeld;
  platform::SerialPort port;
  if (!port.Open(name)) return PadAnswer::kNotOpened;
  port.SetQueueSizes(1024, 1024);
  port.Purge(true);
  if (!port.Configure(platform::SerialSettings{BaudOfBand(line.band), 8, line.parity, 1})) return PadAnswer::kNotOpened;
  return LinkTest(port, line);
}

std::string Speed(const PadLine& line) {
  return std::to_string(BaudOfBand(line.band)) + " baud, parity code " + std::to_string(line.parity);
}

}  // namespace

void CheckPad(Findings& out) {
  std::string com = PosValue("PIN_COM");
  int configured = std::atoi(com.c_str());
  if (configured < 1 || configured > 256) {
    out.Add(Status::kFail, "pad", "no usable PIN_COM in pos.ini, the pad was not tried", "set PIN_COM first");
    return;
  }
  PadLine line;
  line.band = std::atoi(PosValue("PIN_BAND").c_str());
  line.parity = std::atoi(PosValue("PIN_XOR").c_str());
  line.pack_type = static_cast<uint8_t>(PackTypeByte(PosValue("PACK_TYPE")));
  std::string name = "COM" + std::to_string(configured);
  switch (TryPort(configured, line)) {
    case PadAnswer::kAck: out.Add(Status::kOk, "pad", name + " answers the link test at " + Speed(line)); return;
    case PadAnswer::kHeld:
      out.Add(Status::kWarn, "pad", name + " is held by another program (a sale may be running); left alone",
              "run vekcheck again when the till is idle");
      return;
    case PadAnswer::kRefused:
      out.Add(Status::kFail, "pad", name + " answers the link test with a refusal", "restart the PIN pad");
      return;
    default: break;
  }
  for (int n = 1; n <= kLastScannedPort; ++n) {
    if (n == configured || TryPort(n, line) != PadAnswer::kAck) continue;
    out.Add(Status::kWarn, "pad", name + " (PIN_COM) does not answer; the pad answers on COM" + std::to_string(n),
            "set PIN_COM=" + std::to_string(n) + " (the next sale finds it too, after a slow search)");
    return;
  }
  out.Add(Status::kFail, "pad", "no answer to the link test on " + name + " nor on COM1..COM10 at " + Speed(line),
          "check the pad's cable and power, and PIN_BAND and PIN_XOR");
}

}  // namespace vekcheck
