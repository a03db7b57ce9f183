// The parallel printer port on Windows: the device LPTn opened as a text
// stream of the C runtime (a line feed goes out as CR LF). The name is taken
// in the device namespace (\\.\LPTn): a bare "LPT10" and above is no
// device name and would make an ordinary file.
#include "platform/printer_stream.h"

#include <cstdio>
#include <string>

#include "platform/serial.h"

namespace platform {

namespace {

std::FILE* Stream(intptr_t handle) { return reinterpret_cast<std::FILE*>(handle); }

}  // namespace

bool PrinterStream::Open(int port) {
  Close();
  const PortName name = ParsePortName("LPT" + std::to_string(port));
  if (name.kind != PortKind::kLpt) return false;
  std::FILE* f = std::fopen(("\\\\.\\" + name.canonical).c_str(), "w");
  if (f == nullptr) return false;
  handle_ = reinterpret_cast<intptr_t>(f);
  return true;
}

bool PrinterStream::Write(std::string_view bytes) {
  if (!IsOpen()) return false;
  if (bytes.empty()) return true;
  return std::fwrite(bytes.data(), 1, bytes.size(), Stream(handle_)) == bytes.size();
}

bool PrinterStream::Flush() { return IsOpen() && std::fflush(Stream(handle_)) == 0; }

bool PrinterStream::Close() {
  if (!IsOpen()) return true;
  const int rc = std::fclose(Stream(handle_));
  handle_ = -1;
  return rc == 0;
}

}  // namespace platform
