#include <windows.h>

#include "port_held.h"

namespace vekcheck {

// A port that exists but refuses to be opened is held by another program.
bool PortHeldByOther(const std::string& device) {
  HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(h);
  return false;
}

}  // namespace vekcheck
