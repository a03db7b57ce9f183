// Windows has no pseudo-terminals to stand in for a pad, and the tests never
// open a port of the machine by guess: the bench is missing and the tests
// that need it skip.
#include "pad_port_bench.h"

namespace padtest {

std::unique_ptr<PortBench> MakePortBench(std::string* why_not) {
  *why_not = "no pseudo-terminal ports on Windows";
  return nullptr;
}

}  // namespace padtest
