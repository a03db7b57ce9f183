// allgate's entry as till software calls it: the declaration and the type
// AllinOneFn of the public header include/allgate.h, here marked as this
// library's export.
#ifndef VEK_ALLGATE_ALLGATE_H_
#define VEK_ALLGATE_ALLGATE_H_

#include <type_traits>

#include "platform/export.h"

#define ALLGATE_IMPORT VEK_EXPORT
#include <allgate.h>

// The public header's convention is the one the kit's entries use.
static_assert(std::is_same_v<AllinOneFn, int(VEK_CALL*)(const char*, char*)>, "ALLGATE_CALL and VEK_CALL differ");

#endif  // VEK_ALLGATE_ALLGATE_H_
