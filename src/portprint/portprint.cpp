/*
 * Carries a print file to an ESC/POS printer on a serial or parallel port. PieceReader cuts the
 * open file into pieces, ControlOf sorts each piece into a control line or text, and the two
 * stream printers turn that into port writes. Serial pieces go through OpenPrinterPort and
 * WriteSerial; parallel pieces go through a PrinterStream whose behaviour ParallelStyle chooses.
 * Both printers read until the end of the file or the first failure, and they leave closing the
 * file to the caller.
 */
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
  // A line longer than kPieceMax is cut: 150 bytes up to an LF give a piece of 99 and then one of
  // 51, and ControlOf classifies each of them on its own.
  while (n < kPieceMax && (c = std::getc(in_)) != EOF) {
    buf_[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  *piece = std::string_view(buf_, n);
  return n > 0;
}

Control ControlOf(std::string_view piece) {
  // Only the start is compared, so "PAUSE 10" or "BIGGER" count as control lines too.
  if (StartsWith(piece, "PAUSE")) return Control::kPause;
  if (StartsWith(piece, "BIG")) return Control::kBig;
  if (StartsWith(piece, "NORMAL")) return Control::kNormal;
  return Control::kNone;
}

int PauseMs(int64_t seconds) {
  if (seconds <= 0) return 0;
  // With a 32-bit int this caps at 2147483 seconds, giving 2147483000 ms, so seconds * 1000 cannot
  // overflow.
  if (seconds > INT_MAX / 1000) return INT_MAX / 1000 * 1000;
  return static_cast<int>(seconds * 1000);
}

std::string PortName(const char* kind, int number) { return std::string(kind) + std::to_string(number); }

bool OpenPrinterPort(platform::SerialPort& port, const char* name) {
  port.Close();
  if (name == nullptr) return false;
  const platform::SerialSettings settings{9600, 8, platform::kParityNone, 1};
  // Queues are sized and purged before the settings change, then purged again after it. Any failed
  // step closes the port.
  if (!port.Open(name) || !port.SetQueueSizes(1024, 1024) || !port.Purge(true) || !port.Configure(settings) ||
      !port.Purge(true)) {
    port.Close();
    return false;
  }
  return true;
}

bool WriteSerial(platform::SerialPort& port, const void* bytes, int n) {
  if (n <= 0 || bytes == nullptr) return true;
  const char* p = static_cast<const char*>(bytes);
  port.ClearError();
  // The second write only runs when more than one byte remains, so a one-byte piece is a single
  // write.
  if (port.Write(p, 1) != 1 || (n > 1 && port.Write(p + 1, n - 1) != n - 1)) {
    port.ClearError();
    return false;
  }
  return true;
}

namespace {

// Sends one serial piece as the table of control lines says; false when a
// write failed.
bool SendSerialPiece(platform::SerialPort& printer, std::string_view piece, const std::function<void()>& pause) {
  switch (ControlOf(piece)) {
    case Control::kPause:
      if (pause) pause();
      return true;
    case Control::kBig: return WriteSerial(printer, kEscBig.data(), static_cast<int>(kEscBig.size()));
    case Control::kNormal: return WriteSerial(printer, kEscNormal.data(), static_cast<int>(kEscNormal.size()));
    case Control::kNone: break;
  }
  // The piece and a NUL byte in one write.
  char line[kPieceMax + 1];
  // PieceReader keeps piece.size() at most kPieceMax, so line has room for the NUL.
  std::memcpy(line, piece.data(), piece.size());
  line[piece.size()] = '\0';
  return WriteSerial(printer, line, static_cast<int>(piece.size() + 1));
}

// ESC @, FS &, ESC ! 0: the start of every parallel print.
bool StartParallel(platform::PrinterStream& out, const ParallelStyle& style) {
  bool ok = out.Write(kEscInit) && out.Write(kFsChinese) && out.Write(kEscNormal);
  if (ok && style.flush_each_piece) ok = out.Flush();
  return ok;
}

// A line feed before the port is closed, where the style has one.
bool FeedBeforeClose(platform::PrinterStream& out, bool wanted) { return !wanted || (out.Write("\n") && out.Flush()); }

}  // namespace

int PrintSerialStream(std::FILE* in, int port, const std::function<void()>& pause) {
  platform::SerialPort printer;
  if (!OpenPrinterPort(printer, PortName("COM", port).c_str())) return kNoSerialPort;
  PieceReader reader(in);
  std::string_view piece;
  int result = kPrinted;
  // result leaves kPrinted at the first failed piece, and the loop then stops without reading
  // further.
  while (result == kPrinted && reader.Next(&piece)) {
    if (!SendSerialPiece(printer, piece, pause)) result = kWriteFailed;
  }
  printer.Close();
  return result;
}

int PrintParallelStream(std::FILE* in, int port, const ParallelStyle& style, const std::function<void()>& pause) {
  platform::PrinterStream out;
  if (!out.Open(port)) return kNoParallelPort;
  if (!StartParallel(out, style)) return kWriteFailed;
  PieceReader reader(in);
  std::string_view piece;
  while (reader.Next(&piece)) {
    Control control = ControlOf(piece);
    // Without size_controls only PAUSE stays a control; BIG and NORMAL fall through and are
    // printed as text.
    if (!style.size_controls && control != Control::kPause) control = Control::kNone;
    bool ok = true;
    switch (control) {
      case Control::kPause:
        // restart_after_pause also decides whether a line feed goes out before this close.
        if (!FeedBeforeClose(out, style.restart_after_pause) || !out.Close()) return kWriteFailed;
        if (pause) pause();
        // The rest of the file has nowhere to go: it stays for another try.
        if (!out.Open(port)) return kNoParallelPort;
        // With restart_after_pause false, the reopened port does not get the start commands again.
        if (style.restart_after_pause) ok = StartParallel(out, style);
        break;
      case Control::kBig: ok = out.Write(kEscBig) && out.Write(kFsBig); break;
      case Control::kNormal: ok = out.Write(kEscNormal) && out.Write(kFsNormal); break;
      case Control::kNone: ok = out.Write(piece) && (!style.flush_each_piece || out.Flush()); break;
    }
    if (!ok) return kWriteFailed;
  }
  // final_line_feed decides the line feed before the last close; a failing close also counts as a
  // failed write.
  if (!FeedBeforeClose(out, style.final_line_feed) || !out.Close()) return kWriteFailed;
  return kPrinted;
}

std::FILE* OpenPrintFile(const char* path, bool as_text) {
  // A null or empty path gives nullptr without trying fopen.
  if (path == nullptr || *path == '\0') return nullptr;
  return std::fopen(path, as_text ? "r" : "rb");
}

std::string PrintToolPath() { return platform::JoinPath(".", std::string("print") + VEK_EXE_SUFFIX); }

}  // namespace portprint
