// How every simulator starts: its command line read, then standard error
// set quiet or not and the stop signals in place.
#ifndef VEK_TOOLS_COMMON_START_H_
#define VEK_TOOLS_COMMON_START_H_

#include "console.h"
#include "stop.h"

namespace simcommon {

// Reads the command line into `opt` with `parse` (-1 to go on, else the
// exit status) and, when the program goes on, sets it up. Returns what
// `parse` returned.
template <class Options>
int Start(int argc, char** argv, Console* console, Options* opt, int (*parse)(int, char**, const Console&, Options*)) {
  int status = parse(argc, argv, *console, opt);
  if (status >= 0) return status;
  console->set_quiet(opt->quiet);
  InstallStopSignals();
  return -1;
}

// A simulator's main: the command line read into its options, the set-up
// above, then `run`. The exit status.
template <class Options>
int Main(int argc, char** argv, const char* name, int (*parse)(int, char**, const Console&, Options*),
         int (*run)(const Options&, const Console&)) {
  Console console(name);
  Options opt;
  int status = Start(argc, argv, &console, &opt, parse);
  return status >= 0 ? status : run(opt, console);
}

}  // namespace simcommon

#endif  // VEK_TOOLS_COMMON_START_H_
