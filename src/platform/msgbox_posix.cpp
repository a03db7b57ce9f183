/*
 * Writes the line to standard error and flushes it; null strings print as empty.
 */
#include <cstdio>

#include "platform/msgbox.h"

namespace platform {

void ShowMessageBox(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  std::fflush(stderr);
}

}  // namespace platform
