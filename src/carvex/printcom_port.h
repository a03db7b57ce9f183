// Printing the print file (sign slip, detail list) on the till's receipt
// printer: not at all, through the print tool, or directly on a parallel or
// serial port, as the terminal configuration says. Ports and pauses come
// from pos.ini, section TERMINF, read at every print.
#ifndef VEK_CARVEX_PRINTCOM_PORT_H_
#define VEK_CARVEX_PRINTCOM_PORT_H_

namespace carvex {

// Prints `file` as `printMode` and `rdxPrintMode` say: 1 when printMode is
// not 1 (nothing printed); otherwise 0 none, the print tool's result, or the
// parallel or serial printing's result; -1 for an unknown mode. The file is
// deleted once printed (or left unprinted by rdxPrintMode 0); it is kept
// when printing failed, so that it can be printed again, when printMode is
// not 1 and for an unknown rdxPrintMode.
int Vek_PrintReceipt(const char* file, int printMode, int rdxPrintMode);

// Prints `file` on COM<giPrintPort> (COM2 when the key is missing); a PAUSE
// line waits 5 s. 0 printed, -1 file cannot be opened, -2 port cannot be
// opened or set up.
int PrintViaSerial(const char* file);

// Prints `file` on LPT<giPrintPort> (LPT1 when missing), a PAUSE line
// closing the port for giSleepSec ms (0 when missing). 0 printed and the
// file deleted; -1 file cannot be opened; -3 port cannot be opened, or not
// reopened after a pause (the file is kept).
int PrintViaParallel(const char* file);

// Starts the program at `path` and waits until it ends: 0. When it cannot
// be started the cashier is warned and the result is -1; the calling
// process goes on.
int RunProgramAndWait(const char* path);

}  // namespace carvex

#endif  // VEK_CARVEX_PRINTCOM_PORT_H_
