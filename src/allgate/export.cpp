// allgate's only export.
#include "allgate/allgate.h"
#include "allgate/allinone.h"
#include "platform/dynlib.h"

extern "C" VEK_EXPORT int VEK_CALL AllinOne(const char* request, char* response) {
  allgate::RunAllinOne(platform::ModulePathOf(reinterpret_cast<const void*>(&AllinOne)), request, response);
  return 0;
}
