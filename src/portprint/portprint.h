// Printing a print file on an ESC/POS receipt printer: the pieces the
// engine and the print tool share. A print file is text, read in pieces of
// at most 99 bytes; a piece that begins with "PAUSE", "BIG" or "NORMAL" is a
// control line, every other piece is printed as it is.
//
// One serial printer port is open at a time, process-wide.
#ifndef VEK_PORTPRINT_PORTPRINT_H_
#define VEK_PORTPRINT_PORTPRINT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/serial.h"

namespace portprint {

// Longest piece of a print file handled at once.
inline constexpr size_t kPieceMax = 99;

// Results of printing a file: printed, and the ways it was not.
inline constexpr int kPrinted = 0;
inline constexpr int kNoPrintFile = -1;     // the print file cannot be opened
inline constexpr int kNoSerialPort = -2;    // the serial port cannot be opened or set up
inline constexpr int kNoParallelPort = -3;  // the parallel port cannot be opened
inline constexpr int kWriteFailed = -4;     // bytes did not reach the port: printing stopped there

// ESC/POS commands.
inline constexpr std::string_view kEscInit{"\x1b\x40", 2};        // ESC @: initialise
inline constexpr std::string_view kFsChinese{"\x1c\x26", 2};      // FS &: Chinese characters
inline constexpr std::string_view kEscNormal{"\x1b\x21\x00", 3};  // ESC ! 0: normal print
inline constexpr std::string_view kEscBig{"\x1b\x21\x10", 3};     // ESC ! 0x10: double height
inline constexpr std::string_view kFsNormal{"\x1c\x21\x00", 3};   // FS ! 0: normal Chinese print
inline constexpr std::string_view kFsBig{"\x1c\x21\x08", 3};      // FS ! 0x08: double height

// Reads a print file piece by piece: up to and with the next LF, at most
// kPieceMax bytes. Every byte is kept, NULs included.
class PieceReader {
 public:
  explicit PieceReader(std::FILE* in) : in_(in) {}
  // The next piece; false at the end of the file (or on a read error).
  bool Next(std::string_view* piece);

 private:
  std::FILE* in_;
  char buf_[kPieceMax];
};

enum class Control { kNone, kPause, kBig, kNormal };

// The control line a piece is, by its first characters.
Control ControlOf(std::string_view piece);

// Milliseconds of a pause of `seconds`: 0 for negative values, held where
// the clock's sleep takes no more.
int PauseMs(int64_t seconds);

// "COM<n>" / "LPT<n>".
std::string PortName(const char* kind, int number);

// --- Serial printer port -------------------------------------------------

// Opens and sets up a serial port by name ("COM2"): exclusive, queues of
// 1024 bytes purged, reads returning at once, writes bounded to 10 ms per
// byte plus 5 s, 9600 baud 8N1, no flow control, queues purged again. An
// open port is closed first. False (and the port closed) on any failure.
bool OpenPrinterPort(platform::SerialPort& port, const char* name);

// Writes n bytes to the open port: the first byte, then the rest. The
// driver's error state is cleared before, and again after a failed write.
// True when all n bytes were written (nothing to do for n <= 0).
bool WriteSerial(platform::SerialPort& port, const void* bytes, int n);

// Prints the open print file `in` on COM<port>: BIG and NORMAL as ESC !
// commands, every other piece followed by a NUL byte; at a PAUSE piece
// `pause` runs. The port is closed at the end; the file stays open.
// kPrinted, kNoSerialPort, or kWriteFailed at the first write that fails
// (a printer that takes no bytes would cost a whole write time-out for
// every further line, and the slip is printed again anyway).
int PrintSerialStream(std::FILE* in, int port, const std::function<void()>& pause);

// --- Parallel printer port ------------------------------------------------

// How the engine and the print tool differ on the parallel port.
struct ParallelStyle {
  bool size_controls;        // BIG and NORMAL switch the print size; else they are printed as text
  bool flush_each_piece;     // the start commands and every piece are flushed at once
  bool restart_after_pause;  // a line feed before a PAUSE closes the port, the start commands after it reopens
  bool final_line_feed;      // a line feed before the final close
};
inline constexpr ParallelStyle kEngineParallel{true, false, false, false};
inline constexpr ParallelStyle kToolParallel{false, true, true, true};

// Prints the open print file `in` on LPT<port>: ESC @, FS &, ESC ! 0 first;
// at a PAUSE piece the port is closed, `pause` runs and the port is opened
// again. The file stays open. kPrinted; kNoParallelPort when the port
// cannot be opened (then or after a pause); kWriteFailed at the first write,
// flush or close that fails.
int PrintParallelStream(std::FILE* in, int port, const ParallelStyle& style, const std::function<void()>& pause);

// Opens a print file for reading as text ("r": line ends as the platform
// reads text) or as bytes. nullptr when it cannot be opened.
std::FILE* OpenPrintFile(const char* path, bool as_text);

// --- Print tool -------------------------------------------------------------

// The print tool as the engine starts it: ".\print.exe" on Windows,
// "./print" elsewhere, in the current directory.
std::string PrintToolPath();

}  // namespace portprint

#endif  // VEK_PORTPRINT_PORTPRINT_H_
