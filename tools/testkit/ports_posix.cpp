// On POSIX the engine opens "COMn" in its current folder (the till folder)
// when an entry of that name is there: a link to the pad's pseudo-terminal,
// or a dangling link for a port with nothing behind it.
#include <filesystem>
#include <string>
#include <system_error>

#include "ports.h"

namespace testkit {

namespace {

std::string PortName(int n) { return "COM" + std::to_string(n); }

// A missing entry would send the engine to /dev/ttyS{n-1}.
void Dangle(const std::string& dir, int n) {
  std::error_code ec;
  if (std::filesystem::is_symlink(PortName(n), ec)) return;
  std::filesystem::create_symlink(std::filesystem::path(dir) / "no-such-port", PortName(n));
}

}  // namespace

bool PreparePorts(const std::string& dir, std::string*) {
  for (int n = 1; n <= 10; ++n) Dangle(dir, n);
  return true;
}

std::string PadLink(int n) { return PortName(n); }

// The stopped pad took its link with it.
void FreePort(const std::string& dir, int n) { Dangle(dir, n); }

}  // namespace testkit
