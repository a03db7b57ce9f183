// Printing the slip file on the till's receipt printer.
#ifndef VEK_CARVEX_PRINT_RECEIPT_H_
#define VEK_CARVEX_PRINT_RECEIPT_H_

namespace carvex {

// Prints `file` as `printMode` and `rdxPrintMode` say: 1 when printMode is
// not 1 (nothing printed); otherwise 0 none, the print tool's result, or the
// parallel or serial printing's result; -1 for an unknown mode.
int Vek_PrintReceipt(const char* file, int printMode, int rdxPrintMode);

}  // namespace carvex

#endif  // VEK_CARVEX_PRINT_RECEIPT_H_
