/*
 * Writes each message to standard error as one "NAME: TEXT" line. Event and Say print nothing when
 * quiet, while Error and Usage always print.
 */
#include "console.h"

#include <cstdarg>
#include <cstdio>

namespace simcommon {

void Console::Event(const char* fmt, ...) const {
  if (quiet_) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  // Longer text is cut to fit the 512-byte buffer, terminator included.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "%s: %s\n", name_, buf);
}

void Console::Say(const std::string& text) const {
  if (!quiet_) std::fprintf(stderr, "%s: %s\n", name_, text.c_str());
}

void Console::Error(const char* fmt, ...) const {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The sizing pass uses up ap, so the second pass needs its own copy.
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  // A negative n means formatting failed, and it leaves the text empty.
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  // One write, so that the line is not torn by another process's output.
  std::fprintf(stderr, "%s: %s\n", name_, text.c_str());
}

int Console::Usage(const std::string& why) const {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name_, why.c_str(), name_);
  return 2;
}

}  // namespace simcommon
