// Printing the print file (sign slip, detail list) on the till's receipt
// printer: not at all, through the print tool, or directly on a parallel or
// serial port, as the terminal configuration says. Ports and pauses come
// from pos.ini, section TERMINF, read at every print.
#ifndef VEK_CARVEX_PRINTCOM_PORT_H_
#define VEK_CARVEX_PRINTCOM_PORT_H_

#include <cstdint>

namespace carvex {

// The wait for the print tool derived from pos.ini (see PrintToolBoundMs).
inline constexpr int64_t kPrintToolBoundFromConfig = -1;

// Prints `file` as `printMode` and `rdxPrintMode` say: 1 when printMode is
// not 1 (nothing printed); otherwise 0 none, the print tool's result, or the
// parallel or serial printing's result; -1 for an unknown mode. The file is
// deleted once printed (or left unprinted by rdxPrintMode 0); it is kept
// when printing failed, so that it can be printed again, when printMode is
// not 1 and for an unknown rdxPrintMode. The print tool is waited for at
// most `tool_bound_ms` (tests choose a short one).
int Vek_PrintReceipt(const char* file, int printMode, int rdxPrintMode,
                     int64_t tool_bound_ms = kPrintToolBoundFromConfig);

// Prints `file` on COM<giPrintPort> (COM2 when the key is missing); a PAUSE
// line waits 5 s. 0 printed, -1 file cannot be opened, -2 port cannot be
// opened or set up.
int PrintViaSerial(const char* file);

// Prints `file` on LPT<giPrintPort> (LPT1 when missing), a PAUSE line
// closing the port for giSleepSec ms (0 when missing). 0 printed and the
// file deleted; -1 file cannot be opened; -3 port cannot be opened, or not
// reopened after a pause, -4 a write failed (the file is kept).
int PrintViaParallel(const char* file);

// How long the engine waits for the print tool: its worst case with room
// to spare. Each copy's bytes and a failed write take seconds at most, the
// rest are pauses of giPauseTime seconds (5 when missing, taken within
// 0..60): one between the copies and one at a PAUSE line of each copy.
// 60 s + 3 * giPauseTime, at most 240 s.
int64_t PrintToolBoundMs();

// Starts the program at `path` and waits at most `timeout_ms` for it.
// 0 when it ended with exit code 0; -1 when it could not be started, ended
// with another code, or was still running at the bound (then it is ended).
// Each failure is logged; no window is shown, so that no dialog holds the
// call (of an approved payment, say).
int RunProgramAndWait(const char* path, int64_t timeout_ms);

}  // namespace carvex

#endif  // VEK_CARVEX_PRINTCOM_PORT_H_
