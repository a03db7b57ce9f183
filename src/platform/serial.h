// Serial ports (PIN pads, serial receipt printers). One object owns one open
// port; every call is bounded in time.
#ifndef VEK_PLATFORM_SERIAL_H_
#define VEK_PLATFORM_SERIAL_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Parity codes of the serial driver.
enum ParityCode { kParityNone = 0, kParityOdd = 1, kParityEven = 2, kParityMark = 3, kParitySpace = 4 };

struct SerialSettings {
  int baud = 9600;
  int data_bits = 8;
  int parity = kParityNone;  // a ParityCode; parity checking is on unless none
  int stop_bits = 1;         // 1 or 2
};

enum class PortKind { kNone, kCom, kLpt };

// A port name taken apart. "COMn" and "LPTn" in any letter case, n from 1 to
// 256 without leading zeros; anything else is kNone.
struct PortName {
  PortKind kind = PortKind::kNone;
  int number = 0;
  std::string canonical;  // upper case: "COM7"
};
PortName ParsePortName(std::string_view name);

// The device a port name stands for. "COMn"/"LPTn": on Windows the name as
// the system knows it (\\.\COMn, so that COM10 and above work; LPTn); on
// Linux the entry of that name (upper case) in the current directory when
// one exists (a link to a tty or a pty; a dangling link counts), else
// /dev/ttyS{n-1} or /dev/lp{n-1}. Other names are returned unchanged.
std::string PortDevicePath(std::string_view name);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens an existing port by name ("COM3", see PortDevicePath) for reading
  // and writing, exclusively; reads return at once from here on. False when
  // it cannot be opened or is no serial device (the port stays closed).
  bool Open(std::string_view name);
  bool IsOpen() const;
  void Close();

  // Sizes of the driver's input and output queues (a no-op where the
  // driver has no such setting).
  bool SetQueueSizes(int input_bytes, int output_bytes);

  // Applies baud, data bits, parity and stop bits, and the line settings
  // the kit always uses: raw bytes, DTR and RTS on, no hardware or XON/XOFF
  // flow control. Reads return at once with what has arrived; a write may
  // take 10 ms per byte plus 5 s. Other settings stay as the port had them.
  bool Configure(const SerialSettings& settings);

  // Clears both queues. With `abort` pending reads and writes are aborted
  // too.
  bool Purge(bool abort);

  // Clears the driver's error state (a no-op where there is none).
  void ClearError();

  // Reads what has arrived, at most `n` bytes, without waiting.
  // Returns the count (0 when nothing is there) or -1 on error.
  int Read(void* buf, int n);

  // Waits at most `timeout_ms` for input and reads what has arrived, at
  // most `n` bytes; returns as soon as one byte is there. Returns the count,
  // 0 on time-out, -1 on error. An idle wait costs no CPU.
  int WaitRead(void* buf, int n, int timeout_ms);

  // Writes all `n` bytes within the write time-out. Returns n, or -1.
  int Write(const void* buf, int n);

 private:
  intptr_t handle_ = -1;  // fd on POSIX, HANDLE on Windows; -1 when closed
  int write_ms_per_byte_ = 10;
  int write_ms_constant_ = 5000;
};

}  // namespace platform

#endif  // VEK_PLATFORM_SERIAL_H_
