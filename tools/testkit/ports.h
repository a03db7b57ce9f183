// The engine's serial ports COM1..COM10 as an end-to-end test or the soak sees them:
// where a PIN pad simulator links its pseudo-terminal, and how a port goes
// back to having nothing behind it. No test touches the machine's own
// ports: every port without a simulator points nowhere.
#ifndef VEK_TOOLS_TESTKIT_PORTS_H_
#define VEK_TOOLS_TESTKIT_PORTS_H_

#include <string>

namespace testkit {

// Readies the ten ports for a test whose current folder is the till folder
// `dir`. False, with the reason in *why_not, when this run has no ports of
// its own for the engine (the test must not run then).
bool PreparePorts(const std::string& dir, std::string* why_not);

// What pinpadsim's --link takes to put the pad behind COMn.
std::string PadLink(int n);

// COMn points nowhere again, after the pad behind it was stopped.
void FreePort(const std::string& dir, int n);

}  // namespace testkit

#endif  // VEK_TOOLS_TESTKIT_PORTS_H_
