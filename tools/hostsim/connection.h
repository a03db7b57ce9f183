// One accepted connection of hostsim: its socket (or TLS session), the
// request frames read from it and the replies queued for it.
#ifndef VEK_TOOLS_HOSTSIM_CONNECTION_H_
#define VEK_TOOLS_HOSTSIM_CONNECTION_H_

#include <openssl/ssl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "options.h"
#include "out_file.h"
#include "script.h"

namespace hostsim {

// What the connections share: the options, standard error, --log and the
// count of request frames.
struct Env {
  const Options& opt;
  const simcommon::Console& console;
  simcommon::OutFile& log;
  long frames = 0;
};

struct Piece {
  std::string bytes;
  int64_t delay_ms = 0;  // pause before the piece
};

struct Conn {
  enum State { kHandshake, kRead, kRun, kHold, kDone };

  Env* env = nullptr;
  int id = 0;
  int fd = -1;
  SSL* ssl = nullptr;
  const Line* line = nullptr;
  State state = kRead;

  std::string partial;               // bytes of a frame still incomplete
  std::deque<std::string> requests;  // complete frames not yet answered
  size_t queued_bytes = 0;
  long received = 0;  // frames received so far
  long answered = 0;  // frames taken by a step
  bool peer_eof = false;

  const std::vector<Action>* step = nullptr;
  size_t next_action = 0;
  std::string request;           // frame the current step answers
  const Action* mode = nullptr;  // split or trickle in force, or null

  std::deque<Piece> out;
  size_t out_offset = 0;
  bool piece_delayed = false;  // the front piece's pause has been set
  int64_t timer = -1;          // pause until then
  bool want_write = false;     // blocked until the socket is writable
  bool tls_read_wants_write = false;
  bool renegotiating = false;  // a renegotiation asked for is not done yet

  int64_t last_rx = 0;
  int64_t last_tx = 0;

  ~Conn() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) close(fd);
  }
};

// Closes the connection (once), telling why.
void CloseConn(Conn& c, const char* why);

// Whether the connection takes more input now.
bool WantsInput(const Conn& c);

// Reads whatever the socket (or the TLS layer) holds; every complete
// request frame is recorded as it arrives.
void ReadAvailable(Conn& c, int64_t now);

enum class Flush { kDone, kBlocked, kFailed };

// Writes the queued pieces as far as their pauses and the socket allow.
Flush FlushOut(Conn& c, int64_t now);

// Moves the TLS handshake on.
void Handshake(Conn& c, int64_t now);

// The poll events the connection waits for.
short PollEvents(const Conn& c);

// When the connection next needs a look without socket events.
int64_t Deadline(const Conn& c);

}  // namespace hostsim

#endif  // VEK_TOOLS_HOSTSIM_CONNECTION_H_
