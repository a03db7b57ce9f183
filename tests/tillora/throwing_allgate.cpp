// An allgate whose AllinOne throws: what the bank library does when an
// exception comes up from below it.
#include <stdexcept>

#include "platform/export.h"

extern "C" VEK_EXPORT int VEK_CALL AllinOne(const char*, char*) { throw std::runtime_error("allgate fault"); }
