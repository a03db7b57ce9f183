// hostsim's command line: the options and the help text.
#ifndef VEK_TOOLS_HOSTSIM_OPTIONS_H_
#define VEK_TOOLS_HOSTSIM_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "script.h"

namespace hostsim {

struct Options : simcommon::BaseOptions {
  long port = 0;
  bool tls = false;
  std::string cert, key, ca;
  std::vector<Line> lines;
  std::string log_file;
  std::string count_file;
  long max_connections = 0;
  int64_t read_timeout_ms = 30000;
};

// Reads the command line into `opt`. Returns -1 when hostsim goes on, else
// the status to exit with (after the help text, or a complaint).
int ParseOptions(int argc, char** argv, const simcommon::Console& console, Options* opt);

}  // namespace hostsim

#endif  // VEK_TOOLS_HOSTSIM_OPTIONS_H_
