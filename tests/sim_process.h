// The simulators (host, PIN pad) started by a test, as testkit::Process,
// and stopped at the end of it. The simulators are native Linux programs; a
// Windows test under wine64 starts them through wine's support for Unix
// programs.
#ifndef VEK_TESTS_SIM_PROCESS_H_
#define VEK_TESTS_SIM_PROCESS_H_

#include <string>
#include <vector>

#include "testkit.h"

namespace testutil {

// Waits up to `ms` for `path` to exist and hold a decimal number; returns
// it, or -1.
int WaitForNumberFile(const std::string& path, int ms);

// Starts the PIN pad simulator `program` in `dir` on the port linked as
// `link`, following `script` (a line per transaction) with the options
// `extra`; its files there: pad-script.txt, pad-ready, pad.log. Returns
// once the port is open, false when it does not open within 10 s.
bool StartPinpadSim(testkit::Process& sim, const std::string& program, const std::string& dir, const std::string& link,
                    const std::vector<std::string>& script, const std::vector<std::string>& extra = {});

// Starts the host simulator `program` in `dir` (made when missing) with one
// script line; it logs the requests to requests.log there. Returns the port
// it listens on, or -1.
int StartHostSim(testkit::Process& sim, const std::string& program, const std::string& dir, const std::string& script);

// Starts the simulator `program` in `dir` once per argument list of
// `cases`: each must make it end within 10 s with exit code 2 and a
// complaint on standard error that starts with its `name` and a colon.
void ExpectRefused(const std::string& program, const std::string& name, const std::string& dir,
                   const std::vector<std::vector<std::string>>& cases);

// comm.ini of application type 4: plain TCP to 127.0.0.1:`port`, no spares.
std::string CommIniFor(int port);

}  // namespace testutil

#endif  // VEK_TESTS_SIM_PROCESS_H_
