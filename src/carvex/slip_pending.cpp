// Slip pieces that the engine calls and that are not built yet: template
// slips, the detail list and port printing. Each reports a failure, which
// the engine handles as a slip that could not be made or printed.
#include "carvex/carvex_log.h"
#include "carvex/print_receipt.h"
#include "carvex/slip.h"

namespace carvex {

int BuildTemplateSlip() {
  CV_LOG(hlp::kError, "template slips are not available in this build");
  return -2;
}

int PrintWater() {
  CV_LOG(hlp::kError, "the detail list is not available in this build");
  return -1;
}

int Vek_PrintReceipt(const char* /*file*/, int printMode, int /*rdxPrintMode*/) {
  if (printMode != 1) return 1;
  CV_LOG(hlp::kError, "port printing is not available in this build");
  return -1;
}

}  // namespace carvex
