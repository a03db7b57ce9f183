// The PIN pad's serial link (WPinPad): finds and opens the pad's port,
// sends payloads in frames and reads the pad's frames within their time
// limits, on the port the caller holds (the call's own).
#ifndef VEK_CARVEX_WPINPAD_H_
#define VEK_CARVEX_WPINPAD_H_

#include <cstdint>

#include "platform/serial.h"

namespace carvex {

// What the link needs from the terminal configuration and the call.
struct PadSettings {
  int port = 1;            // PIN_COM: the pad's port number (COMn)
  int band = 0;            // PIN_BAND: 1 for 115200 baud, anything else 9600
  int xor_code = 0;        // PIN_XOR: the driver's parity code (0 none, 1 odd, 2 even, 3 mark, 4 space)
  uint8_t pack_type = 1;   // PACK_TYPE, carried in every payload header
  char pack_id[6] = {};    // PACK_ID of the current call
  int timeout_other = 45;  // COMM_TIMEOUT_OTHER, seconds: the wait for the link test's answer
};

// A call's link to the pad: the settings it was found with and its port,
// open from the pad's discovery to the call's end.
struct PadLink {
  PadSettings settings;
  platform::SerialPort port;
};

// Payload header: path byte, PACK_TYPE, PACK_ID.
inline constexpr int kPadHeaderSize = 8;
inline constexpr uint8_t kPadPathLinkTest = 0x01;
inline constexpr uint8_t kPadAck = 0x06;

// Opens port `name` ("COM3") with 1024-byte driver queues and the given
// line settings (`parity` is the driver's code). The port is marked closed
// when anything fails.
bool OpenPinpadPort(platform::SerialPort& port, const char* name, int baud, int data_bits, int parity, int stop_bits);

// Finds the pad: the configured port first, then COM1 to COM10, each opened
// and link-tested in turn. On success the port stays open, settings.port
// holds its number and PIN_COM of pos.ini (section TERMINF) is updated;
// returns 0. -1 when no port answered.
int OpenPinpad(platform::SerialPort& port, PadSettings& settings);

// Closes the port and opens COM<number> again with the baud rate of `band`
// and the parity of `xor_code`.
bool ReopenPinpadPort(platform::SerialPort& port, int number, int band, int xor_code);

// Closes the port if it is open.
void ClosePinpadPort(platform::SerialPort& port);
bool PinpadPortIsOpen(const platform::SerialPort& port);

// Sends `payload` (n bytes, at most 4096) in one frame after discarding any
// input that is waiting in the port. 0, or 255 when the frame cannot be
// written.
int PinpadSend(platform::SerialPort& port, const uint8_t* payload, int n);

// Reads one frame from the pad (see ReadPadFrame for the limits that
// `seconds` sets): its payload goes to `out` (4096 bytes), its length to
// *out_len. 0, or -1 no frame began in time, -2 length bytes missing, -3
// frame cut short, -4 no ETX, -5 wrong LRC, -6 length above 4096.
int PinpadReceive(platform::SerialPort& port, uint8_t* out, uint16_t* out_len, int seconds);

// Reads `count` bytes from the port within `ms` milliseconds in all.
bool PinpadReadTimed(platform::SerialPort& port, uint8_t* buf, int count, int ms);

// Sends the link test ("999") and waits for the pad's answer: 0 the pad
// answered ACK, -1 it answered with something else, -2 no answer. Answers
// that carry another PACK_ID are dropped; the whole wait is bounded by
// 2 * settings.timeout_other seconds.
int PinpadLinkTest(platform::SerialPort& port, const PadSettings& settings);

}  // namespace carvex

#endif  // VEK_CARVEX_WPINPAD_H_
