/*
 * Checks a port name and splits it into kind, number and upper-case text, returning a default
 * PortName (kNone) on any mismatch.
 */
#include "platform/serial.h"

namespace platform {

PortName ParsePortName(std::string_view name) {
  PortName out;
  // "COM" or "LPT" and one to three digits.
  if (name.size() < 4 || name.size() > 6) return out;
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  PortKind kind;
  if (upper.compare(0, 3, "COM") == 0) {
    kind = PortKind::kCom;
  } else if (upper.compare(0, 3, "LPT") == 0) {
    kind = PortKind::kLpt;
  } else {
    return out;
  }
  // Rejects COM0 and leading zeros such as COM07; with at most three digits the number stays under
  // 1000 before the bound check.
  if (upper[3] == '0') return out;
  int number = 0;
  for (size_t i = 3; i < upper.size(); ++i) {
    if (upper[i] < '0' || upper[i] > '9') return out;
    number = number * 10 + (upper[i] - '0');
  }
  if (number > 256) return out;
  out.kind = kind;
  out.number = number;
  out.canonical = upper;
  return out;
}

}  // namespace platform
