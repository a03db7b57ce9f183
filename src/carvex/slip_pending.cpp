// Slip pieces that the engine calls and that are not built yet: template
// slips and the detail list. Each reports a failure, which
// the engine handles as a slip that could not be made or printed.
#include "carvex/carvex_log.h"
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

}  // namespace carvex
