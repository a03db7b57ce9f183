// hostsim: an acquirer host for tests and for integrators without one.
//
// One thread, one poll loop over the listening socket and every open
// connection, all sockets non-blocking: a connection that hangs (silent, or
// waiting) never holds up the next accept. Each connection is a small state
// machine that runs its script line; every complete request frame is logged
// the moment it arrives, whatever the connection is doing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "script.h"
#include "sim_common.h"

namespace hostsim {
namespace {

using simcommon::g_stop;
using simcommon::NowMs;
using simcommon::ParseDecimal;
using simcommon::WriteAtomically;

// Printed to standard output when --help or -h is seen; main then exits 0 without listening.
const char kHelp[] =
    "Usage: hostsim [OPTION]...\n"
    "An acquirer host for tests: listens on 127.0.0.1 (plain TCP or TLS 1.2),\n"
    "reads request frames (a two-byte length, most significant byte first, then\n"
    "that many bytes) and answers each connection as its script line says.\n"
    "\n"
    "Options (\"--opt V\" or \"--opt=V\"):\n"
    "  --port N             port to listen on; 0 (default) takes a free one\n"
    "  --port-file F        once listening, write the port (decimal, newline)\n"
    "                       to F through a temporary file and a rename\n"
    "  --tls                speak TLS 1.2; needs --cert and --key\n"
    "  --cert F             server certificate, PEM (may carry its chain)\n"
    "  --key F              private key of the certificate, PEM\n"
    "  --ca F               more certificates (PEM) sent after the server's\n"
    "  --script F           script file, one line per connection\n"
    "  --do LINE            one script line; repeatable, after the --script lines\n"
    "  --log F              append one line per request frame received:\n"
    "                       \"CONN REQ HEX\": connection number and request number\n"
    "                       (both from 1) and the whole frame in lowercase hex\n"
    "  --count-file F       number of request frames received so far (decimal,\n"
    "                       newline); 0 at start, replaced after every frame\n"
    "  --max-connections N  accept N connections, then stop listening; exit once\n"
    "                       they are closed\n"
    "  --idle-exit S        exit after S seconds (fractions allowed) with no\n"
    "                       connection open\n"
    "  --read-timeout MS    close a connection when the peer sends nothing for MS\n"
    "                       ms while hostsim waits for it, or takes no reply byte\n"
    "                       for MS ms (default 30000)\n"
    "  --quiet              no event lines on standard error\n"
    "  --help               this text\n"
    "\n"
    "Script: connection n follows line n; the last line applies to all later\n"
    "connections; no script means \"echo\" for all. In a --script file, blank\n"
    "lines and lines starting with '#' are skipped.\n"
    "A line is steps separated by '|': step i answers request frame i of the\n"
    "connection. A step is actions separated by ';', run in order once its\n"
    "request frame has been read:\n"
    "  echo                   send the request frame back\n"
    "  reply HEX...           send these bytes as given, length bytes included\n"
    "                         (hex words are joined: reply 00 02 4142)\n"
    "  reply-body [HEX...]    send a frame with this body; length computed\n"
    "  big TOTAL              send a frame of TOTAL bytes in all (2..65537);\n"
    "                         body byte i is i mod 251\n"
    "  badlen TOTAL [SENT]    a length field announcing TOTAL bytes in all and\n"
    "                         the body bytes of big TOTAL; with SENT, exactly SENT\n"
    "                         bytes in all go out (fewer or more than announced)\n"
    "  wait MS                pause MS ms before the next action\n"
    "  split N1,N2,... [GAP]  the step's later replies go out in pieces of these\n"
    "                         sizes, GAP ms apart (default 50); what is left of\n"
    "                         a reply goes out as one more piece\n"
    "  records N1,N2,...      split without pauses\n"
    "  trickle MS             the step's later replies go out one byte at a time,\n"
    "                         MS ms apart\n"
    "  close-after-read       close the connection here, at once\n"
    "  silent                 answer nothing more; keep the connection (and log\n"
    "                         what arrives) until the peer closes it or\n"
    "                         --read-timeout passes\n"
    "Under --tls every piece is one TLS record (pieces over 16384 bytes: more).\n"
    "A line may also be:\n"
    "  requests K; ...        handle K request frames (default: as many as there\n"
    "                         are steps; the last step repeats); opens the line\n"
    "  close                  close at once after accept, before reading (or,\n"
    "                         under --tls, before the handshake); alone on its line\n"
    "After its last request a connection stays open, logging frames that still\n"
    "arrive, until the peer closes it or --read-timeout passes.\n"
    "\n"
    "Examples:\n"
    "  hostsim --port-file p --do echo\n"
    "  hostsim --do \"wait 300; reply-body 0102\" --do close\n"
    "  hostsim --do \"split 2,3 100; big 5000\"\n"
    "  hostsim --tls --cert server.pem --key server.key \\\n"
    "          --do \"echo | records 1000,500; big 1502\"\n"
    "\n"
    "Exit status: 0 after SIGTERM, SIGINT, --max-connections or --idle-exit;\n"
    "1 when it cannot listen or load its certificate; 2 for a bad command line\n"
    "or script.\n";

// Input stops (WantsInput false) while this many bytes, 1 MiB, of complete frames wait for a step;
// kHold discards them and resets the count.
constexpr size_t kInputCap = 1 << 20;  // bytes of unanswered frames held

// Command-line settings, filled by ParseOptions and only read afterwards; zero in max_connections
// or idle_exit_ms means no limit.
struct Options {
  long port = 0;
  std::string port_file;
  bool tls = false;
  std::string cert, key, ca;
  // Parsed script lines in the order their --script and --do options appear; ParseOptions adds
  // echo when there are none, so this is never empty afterwards.
  std::vector<Line> lines;
  std::string log_file;
  std::string count_file;
  long max_connections = 0;
  int64_t idle_exit_ms = 0;
  int64_t read_timeout_ms = 30000;
  bool quiet = false;
};

// Shared by every connection; the program runs on one thread, so these globals are used without
// locks.
Options g_opt;
FILE* g_log = nullptr;
long g_frames = 0;

// Writes one event line to standard error unless --quiet; vsnprintf cuts a message longer than the
// 512-byte buffer.
void Event(const char* fmt, ...) {
  if (g_opt.quiet) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "hostsim: %s\n", buf);
}

// Two lowercase hex digits per byte, high nibble first: bytes 0x00 0x1f give "001f".
std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Counts the frame in g_frames, appends "CONN REQ HEX" to --log and flushes it so each frame shows
// at once, then rewrites --count-file with the new total.
void RecordFrame(int conn, long request, const std::string& frame) {
  ++g_frames;
  Event("conn %d: request %ld, %zu bytes", conn, request, frame.size());
  if (g_log) {
    std::fprintf(g_log, "%d %ld %s\n", conn, request, ToHex(frame).c_str());
    std::fflush(g_log);
  }
  // A failed count-file write is only reported; the connection goes on.
  if (!g_opt.count_file.empty() && !WriteAtomically(g_opt.count_file, std::to_string(g_frames) + "\n"))
    Event("cannot write %s", g_opt.count_file.c_str());
}

struct Piece {
  std::string bytes;
  int64_t delay_ms = 0;  // pause before the piece
};

// Per-connection state: kHandshake (TLS only), then kRead and kRun in turn for each step, kHold
// after the last request or a silent action, and finally kDone; Run drops kDone connections after
// each round.
struct Conn {
  enum State { kHandshake, kRead, kRun, kHold, kDone };

  int id = 0;
  int fd = -1;
  SSL* ssl = nullptr;
  const Line* line = nullptr;
  State state = kRead;

  std::string partial;               // bytes of a frame still incomplete
  std::deque<std::string> requests;  // complete frames not yet answered
  // Sum of the sizes of the frames in requests, compared with kInputCap.
  size_t queued_bytes = 0;
  long received = 0;  // frames received so far
  long answered = 0;  // frames taken by a step
  bool peer_eof = false;

  // Actions of the running step, from line->StepFor(answered); next_action indexes into them.
  const std::vector<Action>* step = nullptr;
  size_t next_action = 0;
  std::string request;           // frame the current step answers
  const Action* mode = nullptr;  // split or trickle in force, or null

  std::deque<Piece> out;
  size_t out_offset = 0;
  bool piece_delayed = false;  // the front piece's pause has been set
  int64_t timer = -1;          // pause until then
  bool want_write = false;     // blocked until the socket is writable
  // Set when SSL_read needed the socket writable; makes PollEvents add POLLOUT and Service read
  // again.
  bool tls_read_wants_write = false;

  // Times from NowMs: last_rx starts each read timeout and last_tx each stalled-write timeout.
  int64_t last_rx = 0;
  int64_t last_tx = 0;

  // CloseConn resets ssl and fd after releasing them, so the destructor never frees them twice.
  ~Conn() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) close(fd);
  }
};

// A second call returns at once. Bytes of an incomplete frame are reported as dropped before the
// TLS object and the socket are released.
void CloseConn(Conn& c, const char* why) {
  if (c.state == Conn::kDone) return;
  if (!c.partial.empty()) Event("conn %d: %zu bytes of an incomplete frame dropped", c.id, c.partial.size());
  Event("conn %d: closed (%s)", c.id, why);
  c.state = Conn::kDone;
  if (c.ssl) {
    SSL_free(c.ssl);
    c.ssl = nullptr;
  }
  if (c.fd >= 0) {
    close(c.fd);
    c.fd = -1;
  }
}

// Text of the oldest queued OpenSSL error, and the rest of the queue is cleared; with the queue
// empty it falls back to errno's text.
std::string TlsErrorText() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return std::strerror(errno);
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Moves complete frames out of c.partial, logging each.
void TakeFrames(Conn& c) {
  size_t pos = 0;
  // A frame is a two-byte big-endian body length and then the body: 00 02 41 42 is a 4-byte frame.
  // A frame not yet complete stays in partial for the next read.
  while (c.partial.size() - pos >= 2) {
    size_t body = (static_cast<unsigned char>(c.partial[pos]) << 8) | static_cast<unsigned char>(c.partial[pos + 1]);
    if (c.partial.size() - pos - 2 < body) break;
    std::string frame = c.partial.substr(pos, 2 + body);
    pos += 2 + body;
    // received counts from 1 and becomes the REQ number of the log line.
    RecordFrame(c.id, ++c.received, frame);
    c.queued_bytes += frame.size();
    c.requests.push_back(std::move(frame));
  }
  c.partial.erase(0, pos);
}

// Input is taken after the handshake and before close, until the peer's EOF and while less than
// kInputCap is queued; kHold reads too, so frames that still arrive get logged.
bool WantsInput(const Conn& c) {
  return c.state != Conn::kHandshake && c.state != Conn::kDone && !c.peer_eof && c.queued_bytes < kInputCap;
}

// Reads whatever the socket (or the TLS layer) holds.
void ReadAvailable(Conn& c, int64_t now) {
  char buf[16384];
  // Cleared here and set again only if this SSL_read needs to write, so an old request for POLLOUT
  // does not linger.
  c.tls_read_wants_write = false;
  // Loops until the socket is drained, the cap is reached, EOF, or an error.
  while (WantsInput(c)) {
    long n;
    if (c.ssl) {
      ERR_clear_error();
      int r = SSL_read(c.ssl, buf, sizeof buf);
      if (r <= 0) {
        int err = SSL_get_error(c.ssl, r);
        if (err == SSL_ERROR_WANT_READ) return;
        if (err == SSL_ERROR_WANT_WRITE) {
          c.tls_read_wants_write = true;
          return;
        }
        // A TLS close_notify is treated like recv() returning 0.
        if (err == SSL_ERROR_ZERO_RETURN) {
          c.peer_eof = true;
          break;
        }
        Event("conn %d: TLS read failed: %s", c.id, TlsErrorText().c_str());
        CloseConn(c, "read error");
        return;
      }
      n = r;
    } else {
      ssize_t r = recv(c.fd, buf, sizeof buf, 0);
      if (r < 0) {
        // EINTR is treated like EAGAIN: the next poll round reads again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        Event("conn %d: read failed: %s", c.id, std::strerror(errno));
        CloseConn(c, "read error");
        return;
      }
      if (r == 0) {
        c.peer_eof = true;
        break;
      }
      n = r;
    }
    // last_rx moves on any bytes, even part of a frame, so a frame sent slowly does not hit the
    // read timeout.
    c.last_rx = now;
    c.partial.append(buf, static_cast<size_t>(n));
    TakeFrames(c);
  }
  if (c.peer_eof) Event("conn %d: peer closed its side", c.id);
}

// Queues one reply, cut into pieces as the step's mode says.
void QueueReply(Conn& c, const std::string& frame) {
  // An empty reply queues nothing.
  if (frame.empty()) return;
  if (!c.mode) {
    c.out.push_back({frame, 0});
    return;
  }
  // With a split or trickle mode, the first piece has no pause and each later one waits mode->a
  // ms. Split 2,3 with gap 100 on a 7-byte frame gives pieces of 2, 3 and the last 2 bytes, the
  // later two 100 ms apart.
  size_t pos = 0;
  size_t i = 0;
  while (pos < frame.size()) {
    size_t size;
    if (c.mode->op == Op::kTrickle) {
      size = 1;
    } else if (i < c.mode->sizes.size()) {
      size = static_cast<size_t>(c.mode->sizes[i]);
    } else {
      size = frame.size() - pos;
    }
    // A size beyond what is left shrinks to the rest: sizes 5,5 on a 7-byte frame give 5 and then
    // 2.
    if (size > frame.size() - pos) size = frame.size() - pos;
    c.out.push_back({frame.substr(pos, size), pos == 0 ? 0 : c.mode->a});
    pos += size;
    ++i;
  }
}

enum class Flush { kDone, kBlocked, kFailed };

// Writes from the front of out; returns kBlocked on a pause (want_write false) or a full socket
// (want_write true), kFailed on a write error, and kDone once out is empty.
Flush FlushOut(Conn& c, int64_t now) {
  c.want_write = false;
  while (!c.out.empty()) {
    Piece& p = c.out.front();
    // Each piece's pause is armed once, the first time it reaches the front, so its partial writes
    // do not restart the timer.
    if (!c.piece_delayed) {
      c.piece_delayed = true;
      if (p.delay_ms > 0) c.timer = now + p.delay_ms;
    }
    // c.timer is also set by the wait action in Advance; whichever timer is in force holds back
    // the front piece.
    if (c.timer >= 0) {
      if (now < c.timer) return Flush::kBlocked;
      c.timer = -1;
    }
    const char* data = p.bytes.data() + c.out_offset;
    size_t left = p.bytes.size() - c.out_offset;
    if (c.ssl) {
      ERR_clear_error();
      // Each SSL_write sends the rest of one piece, so under TLS a piece becomes its own record,
      // or several past the 16384-byte TLS record limit.
      int r = SSL_write(c.ssl, data, static_cast<int>(left));
      if (r <= 0) {
        int err = SSL_get_error(c.ssl, r);
        if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) {
          c.want_write = true;
          return Flush::kBlocked;
        }
        Event("conn %d: TLS write failed: %s", c.id, TlsErrorText().c_str());
        return Flush::kFailed;
      }
      c.out_offset += static_cast<size_t>(r);
    } else {
      // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; the failure comes back as EPIPE.
      ssize_t r = send(c.fd, data, left, MSG_NOSIGNAL);
      if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
          c.want_write = true;
          return Flush::kBlocked;
        }
        Event("conn %d: write failed: %s", c.id, std::strerror(errno));
        return Flush::kFailed;
      }
      c.out_offset += static_cast<size_t>(r);
    }
    // last_tx moves on every partial write, so the stalled-write timeout measures time without
    // progress, not the length of the whole send.
    c.last_tx = now;
    if (c.out_offset == p.bytes.size()) {
      c.out.pop_front();
      c.out_offset = 0;
      c.piece_delayed = false;
    }
  }
  return Flush::kDone;
}

// Needs a queued frame: takes the oldest as the step's request and frees its bytes from the input
// cap. answered counts from 1, so the first frame runs StepFor(1).
void StartStep(Conn& c) {
  c.request = std::move(c.requests.front());
  c.requests.pop_front();
  c.queued_bytes -= c.request.size();
  ++c.answered;
  c.step = &c.line->StepFor(c.answered);
  c.next_action = 0;
  c.mode = nullptr;
  c.state = Conn::kRun;
}

// Runs the connection as far as it can go without waiting.
void Advance(Conn& c, int64_t now) {
  // Loops through state changes until the connection must wait for a socket event, a timer or a
  // timeout, or is closed; each break enters the switch again with the new state.
  for (;;) {
    switch (c.state) {
      case Conn::kHandshake:
      case Conn::kDone: return;
      case Conn::kRead:
        // Frames already read are answered without waiting for the socket, so frames that arrived
        // together run their steps back to back.
        if (!c.requests.empty()) {
          StartStep(c);
          break;
        }
        // EOF is acted on only once every queued frame has been answered.
        if (c.peer_eof) return CloseConn(c, "peer closed");
        // With read_timeout_ms 30000 and last_rx 1000, the connection closes at the first look at
        // or after 31000.
        if (now - c.last_rx >= g_opt.read_timeout_ms) return CloseConn(c, "no request in time");
        return;
      case Conn::kHold:
        // Holding answers nothing: frames read now were logged by TakeFrames and are discarded
        // here, so the input cap never fills.
        c.requests.clear();
        c.queued_bytes = 0;
        if (c.peer_eof) return CloseConn(c, "peer closed");
        if (now - c.last_rx >= g_opt.read_timeout_ms) return CloseConn(c, "read timeout while holding");
        return;
      case Conn::kRun: {
        Flush f = FlushOut(c, now);
        if (f == Flush::kFailed) return CloseConn(c, "write error");
        if (f == Flush::kBlocked) {
          // Only a socket that refuses bytes counts toward this timeout; a pause (want_write
          // false) does not.
          if (c.want_write && now - c.last_tx >= g_opt.read_timeout_ms) return CloseConn(c, "peer takes no reply");
          return;
        }
        // Even with out empty, a wait action's timer holds back the next action.
        if (c.timer >= 0) {
          if (now < c.timer) return;
          c.timer = -1;
        }
        // Step finished: back to kRead while answered is below the line's request count, else
        // kHold. With requests 2, the first step leads to kRead and the second to kHold.
        if (c.next_action == c.step->size()) {
          c.state = c.answered < c.line->requests ? Conn::kRead : Conn::kHold;
          c.last_rx = now;  // the wait for the peer starts now
          break;
        }
        const Action& a = (*c.step)[c.next_action++];
        switch (a.op) {
          case Op::kEcho: QueueReply(c, c.request); break;
          case Op::kReply: QueueReply(c, a.bytes); break;
          // big passes a.a as both sizes, so the announced and sent totals agree; badlen passes
          // a.b as the second.
          case Op::kBig: QueueReply(c, PatternFrame(a.a, a.a)); break;
          case Op::kBadlen: QueueReply(c, PatternFrame(a.a, a.b)); break;
          case Op::kWait: c.timer = now + a.a; break;
          case Op::kSplit:
          // mode points into the step's own actions, which live as long as g_opt.lines; it shapes
          // replies queued after it in this step, and StartStep clears it.
          case Op::kTrickle: c.mode = &a; break;
          // Closing here drops any pieces not yet written.
          case Op::kCloseNow: return CloseConn(c, "close-after-read");
          case Op::kSilent:
            c.state = Conn::kHold;
            // Holding starts the read timeout afresh from now.
            c.last_rx = now;
            break;
        }
        // Every action counts as activity, so time spent in earlier waits is not counted toward
        // the stalled-write timeout.
        c.last_tx = now;
        break;
      }
    }
  }
}

// Runs SSL_accept once more; on success the connection enters kRead and the wait for its first
// request starts from now.
void Handshake(Conn& c, int64_t now) {
  ERR_clear_error();
  int r = SSL_accept(c.ssl);
  if (r == 1) {
    Event("conn %d: TLS handshake done (%s)", c.id, SSL_get_cipher_name(c.ssl));
    c.state = Conn::kRead;
    c.want_write = false;
    c.last_rx = now;
    return;
  }
  int err = SSL_get_error(c.ssl, r);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
    // The direction OpenSSL asks for becomes the one event PollEvents waits on next.
    c.want_write = err == SSL_ERROR_WANT_WRITE;
    return;
  }
  Event("conn %d: TLS handshake failed: %s", c.id, TlsErrorText().c_str());
  CloseConn(c, "handshake failed");
}

// Handles one poll round for a connection: moves the handshake on, reads when the socket or the
// TLS buffer has data, closes a lost connection, then advances the script.
void Service(Conn& c, short revents, int64_t now) {
  if (c.state == Conn::kHandshake) {
    // No events means the round was woken by a deadline; only then is the handshake timeout
    // checked, from last_rx set at accept.
    if (revents != 0)
      Handshake(c, now);
    else if (now - c.last_rx >= g_opt.read_timeout_ms)
      CloseConn(c, "handshake timed out");
    if (c.state == Conn::kHandshake || c.state == Conn::kDone) return;
  }
  // SSL_has_pending covers decrypted bytes inside OpenSSL that poll cannot see;
  // tls_read_wants_write retries a read that was blocked on writing.
  if (WantsInput(c) &&
      ((revents & (POLLIN | POLLHUP | POLLERR)) || c.tls_read_wants_write || (c.ssl && SSL_has_pending(c.ssl))))
    ReadAvailable(c, now);
  // Reset, or both directions shut: nothing more can be read or written.
  if ((revents & (POLLERR | POLLHUP)) && !WantsInput(c) && c.state != Conn::kDone) {
    // Reached only after the read above, so frames that came with the hang-up are still logged.
    CloseConn(c, "connection lost");
    return;
  }
  Advance(c, now);
  // A step that took frames may make room for more input held by TLS.
  if (WantsInput(c) && c.ssl && SSL_has_pending(c.ssl)) {
    ReadAvailable(c, now);
    Advance(c, now);
  }
}

// The handshake waits on one direction only; otherwise POLLIN follows WantsInput and POLLOUT any
// blocked write or TLS read. Even an empty mask still reports POLLERR and POLLHUP.
short PollEvents(const Conn& c) {
  short ev = 0;
  if (c.state == Conn::kHandshake) return c.want_write ? POLLOUT : POLLIN;
  if (WantsInput(c)) ev |= POLLIN;
  if (c.want_write || c.tls_read_wants_write) ev |= POLLOUT;
  return ev;
}

// When the connection next needs a look without socket events.
int64_t Deadline(const Conn& c) {
  // In kRun: the end of the pause, else the stalled-write limit while blocked on the socket, else
  // 0 so poll does not sleep. Other states use the read timeout from last_rx.
  if (c.state == Conn::kRun) {
    if (c.timer >= 0) return c.timer;
    if (c.want_write) return c.last_tx + g_opt.read_timeout_ms;
    return 0;  // runnable now
  }
  return c.last_rx + g_opt.read_timeout_ms;
}

using CtxPtr = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// Builds the one server context, TLS 1.2 only, from --cert (with any chain it holds), --key and
// --ca. On any failure it prints why and returns an empty pointer, and main exits 1.
CtxPtr MakeTlsContext() {
  CtxPtr ctx(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
  if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION) != 1) {
    std::fprintf(stderr, "hostsim: no TLS 1.2 context: %s\n", TlsErrorText().c_str());
    return CtxPtr(nullptr, &SSL_CTX_free);
  }
  // A peer that closes without close_notify then reads as a clean end (SSL_ERROR_ZERO_RETURN)
  // instead of an error.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Lets a retried SSL_write pass its buffer at a different address from the try that blocked.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), g_opt.cert.c_str()) != 1) {
    std::fprintf(stderr, "hostsim: cannot load certificate %s: %s\n", g_opt.cert.c_str(), TlsErrorText().c_str());
    return CtxPtr(nullptr, &SSL_CTX_free);
  }
  // check_private_key fails when the key does not match the certificate.
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), g_opt.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx.get()) != 1) {
    std::fprintf(stderr, "hostsim: cannot load key %s: %s\n", g_opt.key.c_str(), TlsErrorText().c_str());
    return CtxPtr(nullptr, &SSL_CTX_free);
  }
  if (!g_opt.ca.empty()) {
    FILE* f = std::fopen(g_opt.ca.c_str(), "r");
    int added = 0;
    while (f) {
      // Reads certificates one by one until the file ends or one is refused; add0 takes ownership
      // of each added one, so only a refused certificate is freed here.
      X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
      if (!x) break;
      if (SSL_CTX_add0_chain_cert(ctx.get(), x) != 1) {
        X509_free(x);
        break;
      }
      ++added;
    }
    if (f) std::fclose(f);
    ERR_clear_error();  // the end of the file reads as an error
    // A file that cannot be opened and a file with no certificate both end here, since added stays
    // 0.
    if (added == 0) {
      std::fprintf(stderr, "hostsim: no certificate in %s\n", g_opt.ca.c_str());
      return CtxPtr(nullptr, &SSL_CTX_free);
    }
  }
  return ctx;
}

// Appends the file's script lines to *lines, dropping a trailing CR, blank lines and lines whose
// first non-blank is '#'; false only when the file cannot be opened.
bool ReadScriptFile(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    lines->push_back(text);
  }
  return true;
}

// Prints the complaint and a hint, and returns 2, the bad-command-line status.
int Usage(const std::string& why) {
  std::fprintf(stderr, "hostsim: %s\nTry 'hostsim --help'.\n", why.c_str());
  return 2;
}

// 0 when the options are good, else the exit status to leave with.
int ParseOptions(int argc, char** argv, bool* help) {
  std::vector<std::string> texts;
  simcommon::ArgWalker args(argc, argv);
  while (args.Next()) {
    const std::string arg = args.name();
    const bool has_value = args.has_value();
    // need() yields null when args.Value() finds no value; the chain calls it only after the flag
    // options, so --tls and --quiet never ask for one.
    auto need = [&]() -> const char* { return args.Value(); };
    auto flag = [&]() { return !has_value; };
    const char* v = nullptr;
    // --help returns at once and skips the checks below; *help tells main to print kHelp.
    if (arg == "--help" || arg == "-h") {
      *help = true;
      return 0;
    } else if (arg == "--tls" && flag()) {
      g_opt.tls = true;
    } else if (arg == "--quiet" && flag()) {
      g_opt.quiet = true;
    } else if (arg == "--tls" || arg == "--quiet") {
      return Usage(arg + " takes no value");
    } else if (!(v = need())) {
      // --port at the end gives "missing value for --port"; a bare word gives "unknown argument".
      return Usage(arg.rfind("--", 0) == 0 ? "missing value for " + arg : "unknown argument " + arg);
    } else if (arg == "--port") {
      if (!ParseDecimal(v, 0, 65535, &g_opt.port)) return Usage("bad --port");
    } else if (arg == "--port-file") {
      g_opt.port_file = v;
    } else if (arg == "--cert") {
      g_opt.cert = v;
    } else if (arg == "--key") {
      g_opt.key = v;
    } else if (arg == "--ca") {
      g_opt.ca = v;
    } else if (arg == "--script") {
      // Script files and --do lines go into texts in command-line order.
      if (!ReadScriptFile(v, &texts)) return Usage(std::string("cannot read script ") + v);
    } else if (arg == "--do") {
      texts.push_back(v);
    } else if (arg == "--log") {
      g_opt.log_file = v;
    } else if (arg == "--count-file") {
      g_opt.count_file = v;
    } else if (arg == "--max-connections") {
      if (!ParseDecimal(v, 1, 1000000, &g_opt.max_connections)) return Usage("bad --max-connections");
    } else if (arg == "--idle-exit") {
      char* end = nullptr;
      double s = std::strtod(v, &end);
      // !(s > 0) also rejects NaN, and the end check rejects trailing text such as "5s".
      if (end == v || *end != '\0' || !(s > 0) || s > 86400) return Usage("bad --idle-exit");
      // Seconds to ms, rounded: 1.5 gives 1500 and 0.0016 gives 2.
      g_opt.idle_exit_ms = static_cast<int64_t>(s * 1000 + 0.5);
    } else if (arg == "--read-timeout") {
      long ms = 0;
      if (!ParseDecimal(v, 1, 86400000, &ms)) return Usage("bad --read-timeout");
      g_opt.read_timeout_ms = ms;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // Checked after the loop, so the order of the options does not matter.
  if (g_opt.tls && (g_opt.cert.empty() || g_opt.key.empty())) return Usage("--tls needs --cert and --key");
  if (!g_opt.tls && (!g_opt.cert.empty() || !g_opt.key.empty() || !g_opt.ca.empty()))
    return Usage("--cert, --key and --ca go with --tls");
  // No script at all means one echo line, which then serves every connection.
  if (texts.empty()) texts.push_back("echo");
  for (size_t i = 0; i < texts.size(); ++i) {
    Line line;
    std::string error;
    // The message numbers lines from 1 in command-line order.
    if (!ParseLine(texts[i], &line, &error))
      return Usage("script line " + std::to_string(i + 1) + " \"" + texts[i] + "\": " + error);
    g_opt.lines.push_back(std::move(line));
  }
  return 0;
}

int Listen(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(g_opt.port));
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Each round finds the nearest deadline, sleeps in ppoll with SIGTERM and SIGINT let in, accepts
// new connections, services every connection and drops closed ones. Returns 0 whenever it leaves
// the loop and 1 only when set-up fails.
int Run(SSL_CTX* ctx) {
  int port = 0;
  int listener = Listen(&port);
  if (listener < 0) {
    std::fprintf(stderr, "hostsim: cannot listen on 127.0.0.1:%ld: %s\n", g_opt.port, std::strerror(errno));
    return 1;
  }
  // The count file holds 0 before the port file is written, so anyone who sees the port also finds
  // a count.
  if (!g_opt.count_file.empty() && !WriteAtomically(g_opt.count_file, "0\n")) {
    std::fprintf(stderr, "hostsim: cannot write %s\n", g_opt.count_file.c_str());
    close(listener);
    return 1;
  }
  if (!g_opt.port_file.empty() && !WriteAtomically(g_opt.port_file, std::to_string(port) + "\n")) {
    std::fprintf(stderr, "hostsim: cannot write %s\n", g_opt.port_file.c_str());
    close(listener);
    return 1;
  }
  Event("listening on 127.0.0.1:%d (%s)", port, g_opt.tls ? "TLS 1.2" : "TCP");

  // Both signals stay blocked except inside ppoll, which unblocks them atomically; one that
  // arrives between the g_stop check and the wait is delivered when the wait starts and ends it
  // with EINTR.
  sigset_t blocked, during_poll;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &during_poll);
  sigdelset(&during_poll, SIGTERM);
  sigdelset(&during_poll, SIGINT);

  std::vector<std::unique_ptr<Conn>> conns;
  long accepted = 0;
  // When the connection count last became zero, or start-up; --idle-exit counts from here.
  int64_t idle_since = NowMs();
  const char* why = "signal";
  while (!g_stop) {
    int64_t now = NowMs();
    // The listener is closed after --max-connections accepts; once those connections are gone
    // there is nothing left to do.
    if (listener < 0 && conns.empty()) {
      why = "all connections served";
      break;
    }
    if (g_opt.idle_exit_ms > 0 && conns.empty() && now - idle_since >= g_opt.idle_exit_ms) {
      why = "idle";
      break;
    }
    std::vector<pollfd> fds;
    // With no connection and --idle-exit, poll sleeps until the idle limit; otherwise at most 60
    // s, shortened by any connection's deadline.
    int64_t deadline = g_opt.idle_exit_ms > 0 && conns.empty() ? idle_since + g_opt.idle_exit_ms : now + 60000;
    if (listener >= 0) fds.push_back({listener, POLLIN, 0});
    for (auto& c : conns) {
      fds.push_back({c->fd, PollEvents(*c), 0});
      int64_t d = Deadline(*c);
      // Bytes already decrypted by OpenSSL raise no poll event, so such a connection makes this
      // round's poll return at once.
      if (c->ssl && WantsInput(*c) && SSL_has_pending(c->ssl)) d = now;
      if (d < deadline) deadline = d;
    }
    // A deadline of 31000 at now 30250 waits 750 ms, timespec {0, 750000000}; a past deadline
    // polls without sleeping.
    int64_t wait = deadline > now ? deadline - now : 0;
    timespec ts{static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000};
    int n = ppoll(fds.data(), fds.size(), &ts, &during_poll);
    // EINTR comes from a signal; g_stop is checked next.
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "hostsim: poll failed: %s\n", std::strerror(errno));
      break;
    }
    if (g_stop) break;
    now = NowMs();
    size_t k = 0;
    if (listener >= 0) {
      // When the listener is open it is fds[0]; connections follow in conns order, so k marks
      // where they start.
      bool ready = n > 0 && (fds[k].revents & POLLIN);
      ++k;
      // Accepts until accept4 fails (EAGAIN on this non-blocking socket once the backlog is empty)
      // or the listener is closed.
      while (ready && listener >= 0) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        auto c = std::make_unique<Conn>();
        c->id = static_cast<int>(++accepted);
        c->fd = fd;
        // Connection n uses line n, and all later ones the last line: with 3 lines, connection 5
        // uses g_opt.lines[2].
        c->line = &g_opt.lines[std::min<size_t>(static_cast<size_t>(accepted), g_opt.lines.size()) - 1];
        // Both clocks start at accept, so the handshake and first-request timeouts count from
        // here.
        c->last_rx = c->last_tx = now;
        int one = 1;
        // TCP_NODELAY lets small pieces go out without Nagle delay.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Event("conn %d: accepted, script \"%s\"", c->id, c->line->text.c_str());
        // The connection that reaches the limit is still served; only further accepts stop.
        if (g_opt.max_connections > 0 && accepted >= g_opt.max_connections) {
          close(listener);
          listener = -1;
          Event("%ld connections accepted: no longer listening", accepted);
        }
        // A close line shuts the socket before any read or handshake; the Conn is freed at the
        // continue and never enters conns.
        if (c->line->close_at_accept) {
          CloseConn(*c, "close");
          // A connection closed at once still counts as activity, so the idle clock restarts.
          idle_since = now;
          continue;
        }
        if (ctx) {
          // SSL_set_fd binds the TLS object to the socket; the handshake then runs on the socket's
          // events like any other I/O.
          c->ssl = SSL_new(ctx);
          if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1) {
            Event("conn %d: no TLS object: %s", c->id, TlsErrorText().c_str());
            CloseConn(*c, "TLS set-up failed");
            idle_since = now;
            continue;
          }
          c->state = Conn::kHandshake;
        }
        // Its pollfd gets events 0 but revents POLLIN, so the Service loop below reads it in this
        // round.
        conns.push_back(std::move(c));
        // Serviced below in this same round: the peer may already have sent.
        fds.push_back({conns.back()->fd, 0, POLLIN});
      }
    }
    // fds[k + i] matches conns[i], because new connections were appended to both in the same
    // order.
    for (size_t i = 0; i < conns.size(); ++i) Service(*conns[i], fds[k + i].revents, now);
    size_t before = conns.size();
    // Closed connections are removed only here, after the whole round, so indexes into fds stay
    // valid during it.
    std::erase_if(conns, [](const std::unique_ptr<Conn>& c) { return c->state == Conn::kDone; });
    // Only a change from some connections to none restarts the idle clock.
    if (before != 0 && conns.empty()) idle_since = now;
  }
  if (listener >= 0) close(listener);
  // Remaining connections are closed, not drained: their queued replies are dropped.
  for (auto& c : conns) CloseConn(*c, "hostsim exits");
  Event("exiting (%s), %ld connections, %ld request frames", why, accepted, g_frames);
  return 0;
}

}  // namespace
}  // namespace hostsim

// Parses options, installs the stop handlers, builds the TLS context and opens --log before
// handing over to Run; set-up failures exit 1, option errors exit 2.
int main(int argc, char** argv) {
  using namespace hostsim;
  bool help = false;
  int status = ParseOptions(argc, argv, &help);
  if (help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (status != 0) return status;

  // Installed after option parsing; from here SIGTERM and SIGINT only set g_stop, which Run checks
  // each round.
  simcommon::InstallStopSignals();

  CtxPtr ctx(nullptr, &SSL_CTX_free);
  if (g_opt.tls) {
    ctx = MakeTlsContext();
    if (!ctx) return 1;
  }
  if (!g_opt.log_file.empty()) {
    // Opened in append mode, so lines from earlier runs stay.
    g_log = std::fopen(g_opt.log_file.c_str(), "ab");
    if (!g_log) {
      std::fprintf(stderr, "hostsim: cannot open log %s: %s\n", g_opt.log_file.c_str(), std::strerror(errno));
      return 1;
    }
  }
  status = Run(ctx.get());
  if (g_log) std::fclose(g_log);
  return status;
}
