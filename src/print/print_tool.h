// The print tool: prints the slip file that pos.ini names on the till's
// serial or parallel receipt printer, once or twice, and ends. Everything
// comes from pos.ini, section TERMINF, in the current directory.
#ifndef VEK_PRINT_PRINT_TOOL_H_
#define VEK_PRINT_PRINT_TOOL_H_

#include <string>

#include "records/pos_ini.h"

namespace print {

using records::kPosIni;
inline constexpr const char* kSection = records::kPosSection;

// The tool's own INI reader. Lines are read in pieces of at most 255
// characters and trimmed of leading spaces and trailing spaces, CR and LF;
// lines beginning with ';' or '#' are comments. The section starts at the
// line "[section]"; a key line is "key=value" with nothing around '='; the
// section ends at a line that begins with '[' and ends with ']'.
// 0 with *value set; -1 the file cannot be opened, -2 no such section,
// -3 no such key in it.
int ReadIni(const char* file, const char* section, const char* key, std::string* value);

struct Config {
  int print_mode = 0;  // giPrintMode: 4 parallel, 5 serial, else nothing
  int print_port = 0;  // giPrintPort
  int pause_time = 5;  // giPauseTime, seconds
  std::string file;    // giCARDPRT
  int paper = 0;       // PAPER: 2 prints twice
};

// Reads the configuration in its order: giPrintMode, giPrintPort,
// giPauseTime (5 when missing), giCARDPRT, PAPER. 0; -1 giPrintMode or
// giPrintPort missing (or pos.ini, or its section), -2 giCARDPRT missing,
// -3 the file it names does not exist, -4 PAPER missing.
int ReadConfig(Config* config);

// Serial printing of the tool: that of the engine, but a PAUSE line waits
// giPauseTime seconds read from pos.ini at that moment (0 when missing).
// The port is COM<giPrintPort> (2 when missing). 0, -1 file, -2 port,
// -4 a write failed.
int PrintSerial(const std::string& file);

// Parallel printing of the tool on LPT<port>: ESC @, FS &, ESC ! 0; every
// piece but PAUSE written as text (BIG and NORMAL too) and flushed; at a
// PAUSE piece a line feed, close, `pause_s` seconds, reopen and the three
// commands again; a line feed before the final close. 0, -1 file, -3 port,
// -4 a write failed.
int PrintParallel(const std::string& file, int port, int pause_s);

// Exit codes of the tool. The engine treats every code but kExitPrinted as
// a slip that did not print, and keeps the file for a reprint.
inline constexpr int kExitPrinted = 0;     // every copy reached the port (or none was asked for)
inline constexpr int kExitConfig = -1;     // the configuration cannot be read: nothing printed
inline constexpr int kExitNotPrinted = 2;  // a copy did not wholly reach the port: the port
                                           // cannot be opened, a write failed or was cut short

// The whole run: configuration, one copy, the pause, a second copy with
// PAPER 2 (also when the first failed). One of the exit codes above.
int Run();

}  // namespace print

#endif  // VEK_PRINT_PRINT_TOOL_H_
