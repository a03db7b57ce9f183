#include "portprint/portprint.h"

#include <climits>
#include <cstring>

#include "platform/files.h"
#include "platform/printer_stream.h"
#include "platform/serial.h"

namespace portprint {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool PieceReader::Next(std::string_view* piece) {
  size_t n = 0;
  int c;
  while (n < kPieceMax && (c = std::getc(in_)) != EOF) {
    buf_[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  *piece = std::string_view(buf_, n);
  return n > 0;
}

Control ControlOf(std::string_view piece) {
  if (StartsWith(piece, "PAUSE")) return Control::kPause;
  if (StartsWith(piece, "BIG")) return Control::kBig;
  if (StartsWith(piece, "NORMAL")) return Control::kNormal;
  return Control::kNone;
}

int PauseMs(int64_t seconds) {
  if (seconds <= 0) return 0;
  if (seconds > INT_MAX / 1000) return INT_MAX / 1000 * 1000;
  return static_cast<int>(seconds * 1000);
}

std::string PortName(const char* kind, int number) { return std::string(kind) + std::to_string(number); }

bool OpenPrinterPort(platform::SerialPort& port, const char* name) {
  port.Close();
  if (name == nullptr) return false;
  const platform::SerialSettings settings{9600, 8, platform::kParityNone, 1};
  if (!port.Open(name) || !port.SetQueueSizes(1024, 1024) || !port.Purge(true) || !port.Configure(settings) ||
      !port.Purge(true)) {
    port.Close();
    return false;
  }
  return true;
}

void WriteSerial(platform::SerialPort& port, const void* bytes, int n) {
  if (n <= 0 || bytes == nullptr) return;
  const char* p = static_cast<const char*>(bytes);
  port.ClearError();
  if (port.Write(p, 1) != 1) {
    port.ClearError();
    return;
  }
  if (n > 1 && port.Write(p + 1, n - 1) != n - 1) port.ClearError();
}

int PrintSerialStream(std::FILE* in, int port, const std::function<void()>& pause) {
  platform::SerialPort printer;
  if (!OpenPrinterPort(printer, PortName("COM", port).c_str())) return -2;
  PieceReader reader(in);
  std::string_view piece;
  char line[kPieceMax + 1];
  while (reader.Next(&piece)) {
    switch (ControlOf(piece)) {
      case Control::kPause:
        if (pause) pause();
        break;
      case Control::kBig: WriteSerial(printer, kEscBig.data(), static_cast<int>(kEscBig.size())); break;
      case Control::kNormal: WriteSerial(printer, kEscNormal.data(), static_cast<int>(kEscNormal.size())); break;
      case Control::kNone:
        // The piece and a NUL byte in one write.
        std::memcpy(line, piece.data(), piece.size());
        line[piece.size()] = '\0';
        WriteSerial(printer, line, static_cast<int>(piece.size() + 1));
        break;
    }
  }
  printer.Close();
  return 0;
}

int PrintParallelStream(std::FILE* in, int port, const ParallelStyle& style, const std::function<void()>& pause) {
  platform::PrinterStream out;
  if (!out.Open(port)) return -3;
  auto start = [&] {
    out.Write(kEscInit);
    out.Write(kFsChinese);
    out.Write(kEscNormal);
    if (style.flush_each_piece) out.Flush();
  };
  start();
  PieceReader reader(in);
  std::string_view piece;
  while (reader.Next(&piece)) {
    Control control = ControlOf(piece);
    if (!style.size_controls && control != Control::kPause) control = Control::kNone;
    switch (control) {
      case Control::kPause:
        if (style.restart_after_pause) {
          out.Write("\n");
          out.Flush();
        }
        out.Close();
        if (pause) pause();
        // The rest of the file has nowhere to go: it stays for another try.
        if (!out.Open(port)) return -3;
        if (style.restart_after_pause) start();
        break;
      case Control::kBig:
        out.Write(kEscBig);
        out.Write(kFsBig);
        break;
      case Control::kNormal:
        out.Write(kEscNormal);
        out.Write(kFsNormal);
        break;
      case Control::kNone:
        out.Write(piece);
        if (style.flush_each_piece) out.Flush();
        break;
    }
  }
  if (style.final_line_feed) {
    out.Write("\n");
    out.Flush();
  }
  out.Close();
  return 0;
}

std::FILE* OpenPrintFile(const char* path, bool as_text) {
  if (path == nullptr || *path == '\0') return nullptr;
  return std::fopen(path, as_text ? "r" : "rb");
}

std::string PrintToolPath() { return platform::JoinPath(".", std::string("print") + VEK_EXE_SUFFIX); }

}  // namespace portprint
