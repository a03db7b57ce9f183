// On Windows the engine opens COMn as it is; under wine64 that is the link
// comN in the wine prefix's dosdevices folder. A Windows program cannot
// make those links, so tests/wine_port_tests.sh does: it points com1..com10 at
// nothing, names the folder (its Unix path) in VEK_WINE_COM_DIR and runs
// one test per start of the program. Without VEK_WINE_COM_DIR the ports
// may lead to the machine's own devices, and the tests do not run.
#include <cstdlib>
#include <string>

#include "ports.h"

namespace testkit {

namespace {

std::string ComDir() {
  const char* dir = std::getenv("VEK_WINE_COM_DIR");
  return dir != nullptr ? dir : "";
}

}  // namespace

bool PreparePorts(const std::string&, std::string* why_not) {
  if (!ComDir().empty()) return true;
  *why_not = "no COM ports of the test's own (tests/wine_port_tests.sh makes them)";
  return false;
}

// The pad simulator is a native program: it links the Unix path.
std::string PadLink(int n) { return ComDir() + "/com" + std::to_string(n); }

// Simulators started from here cannot be stopped from here: wine-run.sh
// ends them with the test program, and the script gives each test fresh
// ports.
void FreePort(const std::string&, int) {}

}  // namespace testkit
