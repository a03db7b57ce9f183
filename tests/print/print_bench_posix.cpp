// POSIX: ports are entries of the current directory; warnings go to
// standard error.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "print_bench.h"

namespace printtest {

std::string PortEntryPath(const std::string& dir, const char* kind, int n) {
  return platform::JoinPath(dir, std::string(kind) + std::to_string(n));
}

std::string NativePath(const std::string& local) { return local; }
std::string LocalPath(const std::string& native) { return native; }

void MakeDeadPort(const std::string& dir, const char* kind, int n) {
  const std::string entry = PortEntryPath(dir, kind, n);
  unlink(entry.c_str());
  // unlink's result is ignored since the entry may not exist yet. A symlink to a missing target
  // makes opening the port fail, and a failed ASSERT returns only from this function.
  ASSERT_EQ(symlink(platform::JoinPath(dir, "no-such-device").c_str(), entry.c_str()), 0) << entry;
}

std::string WarningShownBy(const std::function<void()>& fn) {
  testing::internal::CaptureStderr();
  fn();
  // Trailing newlines are stripped so the result compares with the text alone.
  std::string shown = testing::internal::GetCapturedStderr();
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

int DeadPortNumber() { return 9; }

std::string TextLineFeed() { return "\n"; }

}  // namespace printtest
