// pinpadsim's command line: the options and the help text.
#ifndef VEK_TOOLS_PINPADSIM_OPTIONS_H_
#define VEK_TOOLS_PINPADSIM_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "script.h"

namespace pinpadsim {

enum class LinkTest { kAck, kNak, kSilent };

struct Options : simcommon::BaseOptions {
  std::vector<std::string> links;
  std::string device;
  long baud = 9600;
  std::string parity = "none";
  std::vector<Line> lines;
  std::string log_file;
  LinkTest link_test = LinkTest::kAck;
  long link_test_hangup_ms = -1;  // >= 0: hang up after the first link test
  int64_t reply_timeout_ms = 60000;
  int64_t byte_timeout_ms = 500;
  long max_transactions = 0;
  int64_t linger_ms = 3000;
};

// Reads the command line into `opt`. Returns -1 when pinpadsim goes on,
// else the status to exit with (after the help text, or a complaint).
int ParseOptions(int argc, char** argv, const simcommon::Console& console, Options* opt);

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_OPTIONS_H_
