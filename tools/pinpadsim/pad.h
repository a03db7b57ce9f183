// What the pad's pieces share while it runs; main owns it.
#ifndef VEK_TOOLS_PINPADSIM_PAD_H_
#define VEK_TOOLS_PINPADSIM_PAD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "hangup.h"
#include "log.h"
#include "options.h"
#include "port.h"
#include "script.h"

namespace pinpadsim {

// Type byte and identifier of a frame, copied into the frames answering it.
struct Header {
  int type = 0;
  std::string id = "000000";
};

// The transaction in progress: its script line and how far it has run.
struct Txn {
  enum State { kNone, kRun, kWaitReply, kTimer, kDone };
  long number = 0;
  const Line* line = nullptr;
  State state = kNone;
  size_t next = 0;
  int64_t until = 0;
  const Step* waiting = nullptr;
  Header header;
  std::vector<std::string> request;  // fields of the transaction request
  long count998 = 0, count994 = 0;
};

struct Pad {
  Pad(const Options& o, PadLog& l, Port& p, HangUps& h) : opt(o), log(l), port(p), hangups(h) {}

  const Options& opt;
  PadLog& log;
  Port& port;
  HangUps& hangups;
  Txn txn;
  long requests = 0;          // transaction requests taken
  int64_t last_activity = 0;  // a byte came or went
  bool check_failed = false;  // a host reply differed from its expect
  bool link_test_hung_up = false;
};

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_PAD_H_
