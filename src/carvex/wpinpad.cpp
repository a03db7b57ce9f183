#include "carvex/wpinpad.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/pad_frame.h"
#include "common/ini.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "records/pos_ini.h"

namespace carvex {

namespace {

constexpr int kQueueBytes = 1024;
constexpr int kLastScannedPort = 10;
constexpr int kNoAnswerPauseMs = 200;

// The port as the frame reader's byte source.
class PortSource : public PadByteSource {
 public:
  explicit PortSource(platform::SerialPort& port) : port_(port) {}
  int Read(uint8_t* buf, int n, int timeout_ms) override {
    port_.ClearError();
    return port_.WaitRead(buf, n, timeout_ms);
  }

 private:
  platform::SerialPort& port_;
};

int BaudOfBand(int band) { return band == 1 ? 115200 : 9600; }

std::string ComName(int port) { return "COM" + std::to_string(port); }

int64_t NowMs() { return platform::CurrentClock()->MonotonicMs(); }

// PinpadReceive with an optional monotonic end for the wait for STX.
int Receive(platform::SerialPort& port, uint8_t* out, uint16_t* out_len, int seconds, int64_t stop_at_ms) {
  PortSource source(port);
  int r = ReadPadFrame(source, out, out_len, seconds, stop_at_ms);
  if (r == kPadReadOk) CV_DUMP(common::kDebug, out, *out_len, "成功接收串口数据len[%d]:", *out_len);
  return r;
}

}  // namespace

bool OpenPinpadPort(platform::SerialPort& port, const char* name, int baud, int data_bits, int parity, int stop_bits) {
  if (name == nullptr || !port.Open(name)) {
    port.Close();
    return false;
  }
  if (!port.SetQueueSizes(kQueueBytes, kQueueBytes)) {
    port.Close();
    return false;
  }
  port.Purge(true);
  if (!port.Configure(platform::SerialSettings{baud, data_bits, parity, stop_bits})) {
    port.Close();
    return false;
  }
  port.Purge(true);
  return true;
}

int OpenPinpad(platform::SerialPort& port, PadSettings& settings) {
  CV_LOG(common::kAlways, "PinBand=[%d],PinXor=[%d]", settings.band, settings.xor_code);
  // The configured port first; it is tried again when its turn comes.
  int ports[1 + kLastScannedPort];
  ports[0] = settings.port;
  for (int i = 1; i <= kLastScannedPort; ++i) ports[i] = i;
  for (int number : ports) {
    if (!OpenPinpadPort(port, ComName(number).c_str(), BaudOfBand(settings.band), 8, settings.xor_code, 1)) {
      ClosePinpadPort(port);
      continue;
    }
    CV_LOG(common::kAlways, "打开串口成功");
    int r = PinpadLinkTest(port, settings);
    if (r == 0) {
      CV_LOG(common::kAlways, "发送99连接测试成功");
      WritePosItem(records::kPadPort, std::to_string(number).c_str());
      settings.port = number;
      return 0;
    }
    ClosePinpadPort(port);
    CV_LOG(common::kError, "发送99连接测试失败,iRet=[%d]", r);
  }
  CV_LOG(common::kError, "连接串口1--%d均失败", kLastScannedPort);
  return -1;
}

bool ReopenPinpadPort(platform::SerialPort& port, int number, int band, int xor_code) {
  ClosePinpadPort(port);
  // The parity the pad was found with: the same driver codes as OpenPinpad
  // uses, so that mark and space do not silently turn into none.
  int parity =
      xor_code >= platform::kParityNone && xor_code <= platform::kParitySpace ? xor_code : platform::kParityNone;
  return OpenPinpadPort(port, ComName(number).c_str(), BaudOfBand(band), 8, parity, 1);
}

void ClosePinpadPort(platform::SerialPort& port) { port.Close(); }

bool PinpadPortIsOpen(const platform::SerialPort& port) { return port.IsOpen(); }

int PinpadSend(platform::SerialPort& port, const uint8_t* payload, int n) {
  // A payload that does not fit a frame is refused before anything reads it.
  if (n < 0 || n > kPadMaxPayload || (n > 0 && payload == nullptr)) return 255;
  CV_DUMP(common::kDebug, payload, n, "向串口发送数据len[%d]:", n);
  uint8_t frame[kPadMaxPayload + kPadFrameOverhead];
  int len = BuildPadFrame(payload, n, frame);
  // Whatever the pad sent before this frame is no answer to it.
  port.Purge(false);
  port.ClearError();
  if (port.Write(frame, 1) != 1 || port.Write(frame + 1, len - 1) != len - 1) {
    port.ClearError();
    return 255;
  }
  return 0;
}

int PinpadReceive(platform::SerialPort& port, uint8_t* out, uint16_t* out_len, int seconds) {
  return Receive(port, out, out_len, seconds, -1);
}

bool PinpadReadTimed(platform::SerialPort& port, uint8_t* buf, int count, int ms) {
  PortSource source(port);
  return ReadPadBytes(source, buf, count, ms);
}

int PinpadLinkTest(platform::SerialPort& port, const PadSettings& settings) {
  uint8_t request[kPadHeaderSize + 4] = {kPadPathLinkTest, settings.pack_type};
  std::memcpy(request + 2, settings.pack_id, sizeof settings.pack_id);
  std::memcpy(request + kPadHeaderSize, "999\x1D", 4);
  PinpadSend(port, request, sizeof request);

  // A pad that keeps answering with another call's PACK_ID gets as long as
  // a stream without STX would, then counts as silent.
  const int seconds = settings.timeout_other > 0 ? settings.timeout_other : 0;
  const int64_t silence_ms = (2 * static_cast<int64_t>(seconds) + 1) * kPadByteMs;
  const int64_t stream_ms = 2000 * static_cast<int64_t>(seconds);
  const int64_t stop_at = NowMs() + (stream_ms > silence_ms ? stream_ms : silence_ms);
  uint8_t answer[kPadMaxPayload];
  for (;;) {
    uint16_t len = 0;
    if (Receive(port, answer, &len, seconds, stop_at) != 0) {
      platform::CurrentClock()->SleepMs(kNoAnswerPauseMs);
      return -2;
    }
    // The PACK_ID as far as the answer carries it.
    char recv_id[7] = {};
    if (len > 2) std::memcpy(recv_id, answer + 2, len - 2 < 6 ? len - 2 : 6);
    if (len < kPadHeaderSize || std::memcmp(recv_id, settings.pack_id, 6) != 0) {
      CV_LOG(common::kError, "收到的数据ID不一致,PACK_ID=[%.6s],recv PACK_ID=[%.6s]", settings.pack_id, recv_id);
      continue;
    }
    CV_LOG(common::kDebug, "收到的数据ID一致,PACK_ID[%.6s]==recv PACK_ID[%.6s]!", settings.pack_id, recv_id);
    return len > kPadHeaderSize && answer[kPadHeaderSize] == kPadAck ? 0 : -1;
  }
}

}  // namespace carvex
