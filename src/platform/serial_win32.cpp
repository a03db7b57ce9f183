#include <windows.h>

#include <string>

#include "platform/serial.h"

namespace platform {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Reads return at once with what has arrived; a write may take
// `ms_per_byte` per byte plus `ms_constant`.
COMMTIMEOUTS ImmediateTimeouts(int ms_per_byte, int ms_constant) {
  COMMTIMEOUTS t = {};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(ms_per_byte);
  t.WriteTotalTimeoutConstant = static_cast<DWORD>(ms_constant);
  return t;
}

}  // namespace

std::string PortDevicePath(std::string_view name) {
  PortName port = ParsePortName(name);
  switch (port.kind) {
    case PortKind::kCom: return "\\\\.\\" + port.canonical;
    case PortKind::kLpt: return port.canonical;
    case PortKind::kNone: break;
  }
  return std::string(name);
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(std::string_view name) {
  Close();
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  std::string path = PortDevicePath(name);
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* exclusive */, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Only a communications device accepts time-outs; from here on reads
  // return at once and writes are bounded.
  COMMTIMEOUTS t = ImmediateTimeouts(write_ms_per_byte_, write_ms_constant_);
  if (!SetCommTimeouts(h, &t)) {
    CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool SerialPort::IsOpen() const { return handle_ != -1; }

void SerialPort::Close() {
  if (handle_ == -1) return;
  CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

bool SerialPort::SetQueueSizes(int input_bytes, int output_bytes) {
  if (!IsOpen() || input_bytes <= 0 || output_bytes <= 0) return false;
  return SetupComm(AsHandle(handle_), static_cast<DWORD>(input_bytes), static_cast<DWORD>(output_bytes)) != 0;
}

bool SerialPort::Configure(const SerialSettings& settings) {
  if (!IsOpen()) return false;
  if (settings.baud <= 0 || settings.data_bits < 5 || settings.data_bits > 8) return false;
  BYTE parity;
  switch (settings.parity) {
    case kParityNone: parity = NOPARITY; break;
    case kParityOdd: parity = ODDPARITY; break;
    case kParityEven: parity = EVENPARITY; break;
    case kParityMark: parity = MARKPARITY; break;
    case kParitySpace: parity = SPACEPARITY; break;
    default: return false;
  }
  BYTE stop;
  switch (settings.stop_bits) {
    case 1: stop = ONESTOPBIT; break;
    case 2: stop = TWOSTOPBITS; break;
    default: return false;
  }
  HANDLE h = AsHandle(handle_);
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return false;
  dcb.BaudRate = static_cast<DWORD>(settings.baud);
  dcb.ByteSize = static_cast<BYTE>(settings.data_bits);
  dcb.Parity = parity;
  dcb.StopBits = stop;
  dcb.fBinary = TRUE;
  dcb.fParity = parity != NOPARITY ? TRUE : FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.XonLim = 100;
  dcb.XoffLim = 100;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  if (!SetCommState(h, &dcb)) return false;
  COMMTIMEOUTS t = ImmediateTimeouts(write_ms_per_byte_, write_ms_constant_);
  return SetCommTimeouts(h, &t) != 0;
}

bool SerialPort::Purge(bool abort) {
  if (!IsOpen()) return false;
  DWORD flags = PURGE_TXCLEAR | PURGE_RXCLEAR;
  if (abort) flags |= PURGE_TXABORT | PURGE_RXABORT;
  return PurgeComm(AsHandle(handle_), flags) != 0;
}

void SerialPort::ClearError() {
  if (!IsOpen()) return;
  DWORD errors = 0;
  COMSTAT status;
  ClearCommError(AsHandle(handle_), &errors, &status);
}

int SerialPort::Read(void* buf, int n) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  if (n == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buf, static_cast<DWORD>(n), &got, nullptr)) return -1;
  return static_cast<int>(got);
}

int SerialPort::WaitRead(void* buf, int n, int timeout_ms) {
  int got = Read(buf, n);
  if (got != 0 || n == 0 || timeout_ms <= 0) return got;
  // Wait for one byte under a total read time-out: the read ends as soon as
  // that byte is there (the driver wakes it; nothing polls). The rest that
  // has arrived by then is read at once afterwards. (The documented
  // "MAXDWORD, MAXDWORD, t" mode would do it in one call, but wine ends such
  // a read only when the buffer is full or the time is up.)
  HANDLE h = AsHandle(handle_);
  COMMTIMEOUTS wait = ImmediateTimeouts(write_ms_per_byte_, write_ms_constant_);
  wait.ReadIntervalTimeout = 0;
  wait.ReadTotalTimeoutMultiplier = 0;
  wait.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_ms);
  if (!SetCommTimeouts(h, &wait)) return -1;
  DWORD first = 0;
  BOOL ok = ReadFile(h, buf, 1, &first, nullptr);
  COMMTIMEOUTS immediate = ImmediateTimeouts(write_ms_per_byte_, write_ms_constant_);
  BOOL restored = SetCommTimeouts(h, &immediate);
  if (!ok || !restored) return -1;
  if (first == 0) return 0;
  if (n == 1) return 1;
  int more = Read(static_cast<char*>(buf) + 1, n - 1);
  // An error after the first byte shows on the next call; the byte is data.
  return more > 0 ? 1 + more : 1;
}

int SerialPort::Write(const void* buf, int n) {
  if (!IsOpen() || n < 0 || (n > 0 && buf == nullptr)) return -1;
  if (n == 0) return 0;
  // Bounded by the write time-outs set at Open and Configure.
  DWORD written = 0;
  if (!WriteFile(AsHandle(handle_), buf, static_cast<DWORD>(n), &written, nullptr)) return -1;
  return written == static_cast<DWORD>(n) ? n : -1;
}

}  // namespace platform
