/*
 * Drives one accepted hostsim connection over a plain socket or an OpenSSL session. ReadAvailable
 * pulls bytes into Conn::partial, and TakeFrames cuts them into length-prefixed frames that
 * RecordFrame counts, logs and writes as a total to env.opt.count_file. FlushOut drains Conn::out
 * piece by piece, keeping each piece's pause, and Handshake moves SSL_accept on until the state is
 * kRead. PollEvents and Deadline tell the caller's poll loop what to wait for and when to look
 * again; counters and output are shared through Conn::env.
 */
#include "connection.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "files.h"
#include "hex.h"
#include "tls.h"

namespace hostsim {
namespace {

// Once this many bytes (1 MiB) of complete, unanswered frames are queued, WantsInput turns false
// and reading stops until frames are taken.
constexpr size_t kInputCap = 1 << 20;  // bytes of unanswered frames held

// Counts and logs a complete request frame.
void RecordFrame(Conn& c, const std::string& frame) {
  Env& env = *c.env;
  ++env.frames;
  long request = ++c.received;
  env.console.Event("conn %d: request %ld, %zu bytes", c.id, request, frame.size());
  env.log.Line(std::to_string(c.id) + " " + std::to_string(request) + " " + simcommon::ToHex(frame));
  std::string error;
  if (!simcommon::WriteLineFile(env.opt.count_file, std::to_string(env.frames), &error))
    env.console.Event("%s", error.c_str());
}

// Moves complete frames out of c.partial, logging each.
void TakeFrames(Conn& c) {
  size_t pos = 0;
  // A frame is a big-endian two-byte body length plus the body: 00 03 41 42 43 has body 3 and is 5
  // bytes in all. A frame whose body has not fully arrived stays in partial.
  while (c.partial.size() - pos >= 2) {
    size_t body = (static_cast<unsigned char>(c.partial[pos]) << 8) | static_cast<unsigned char>(c.partial[pos + 1]);
    if (c.partial.size() - pos - 2 < body) break;
    std::string frame = c.partial.substr(pos, 2 + body);
    pos += 2 + body;
    RecordFrame(c, frame);
    c.queued_bytes += frame.size();
    c.requests.push_back(std::move(frame));
  }
  c.partial.erase(0, pos);
}

}  // namespace

void CloseConn(Conn& c, const char* why) {
  // Later calls return here, so nothing is logged or released twice.
  if (c.state == Conn::kDone) return;
  if (!c.partial.empty())
    c.env->console.Event("conn %d: %zu bytes of an incomplete frame dropped", c.id, c.partial.size());
  c.env->console.Event("conn %d: closed (%s)", c.id, why);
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

bool WantsInput(const Conn& c) {
  return c.state != Conn::kHandshake && c.state != Conn::kDone && !c.peer_eof && c.queued_bytes < kInputCap;
}

void ReadAvailable(Conn& c, int64_t now) {
  char buf[16384];
  // Cleared on every call and set again only when this SSL_read needs the socket writable, which
  // PollEvents turns into POLLOUT.
  c.tls_read_wants_write = false;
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
        // A TLS close_notify counts as the peer's end of input, like recv() returning 0.
        if (err == SSL_ERROR_ZERO_RETURN) {
          c.peer_eof = true;
          break;
        }
        c.env->console.Event("conn %d: TLS read failed: %s", c.id, TlsErrorText().c_str());
        CloseConn(c, "read error");
        return;
      }
      n = r;
    } else {
      ssize_t r = recv(c.fd, buf, sizeof buf, 0);
      if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        c.env->console.Event("conn %d: read failed: %s", c.id, std::strerror(errno));
        CloseConn(c, "read error");
        return;
      }
      if (r == 0) {
        c.peer_eof = true;
        break;
      }
      n = r;
    }
    c.last_rx = now;
    c.partial.append(buf, static_cast<size_t>(n));
    TakeFrames(c);
  }
  if (c.peer_eof) c.env->console.Event("conn %d: peer closed its side", c.id);
}

Flush FlushOut(Conn& c, int64_t now) {
  c.want_write = false;
  while (!c.out.empty()) {
    Piece& p = c.out.front();
    // The pause is armed once per piece, so the partial writes of one piece do not restart its
    // timer.
    if (!c.piece_delayed) {
      c.piece_delayed = true;
      if (p.delay_ms > 0) c.timer = now + p.delay_ms;
    }
    // A pause returns kBlocked with want_write false, so the caller waits on the timer, not on
    // POLLOUT.
    if (c.timer >= 0) {
      if (now < c.timer) return Flush::kBlocked;
      c.timer = -1;
    }
    const char* data = p.bytes.data() + c.out_offset;
    size_t left = p.bytes.size() - c.out_offset;
    if (c.ssl) {
      ERR_clear_error();
      int r = SSL_write(c.ssl, data, static_cast<int>(left));
      if (r <= 0) {
        int err = SSL_get_error(c.ssl, r);
        // SSL_write may need to read as well; both cases wait on the socket, and the next call
        // retries from the same out_offset.
        if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) {
          c.want_write = true;
          return Flush::kBlocked;
        }
        c.env->console.Event("conn %d: TLS write failed: %s", c.id, TlsErrorText().c_str());
        return Flush::kFailed;
      }
      c.out_offset += static_cast<size_t>(r);
    } else {
      // MSG_NOSIGNAL makes a vanished peer show as EPIPE instead of raising SIGPIPE.
      ssize_t r = send(c.fd, data, left, MSG_NOSIGNAL);
      if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
          c.want_write = true;
          return Flush::kBlocked;
        }
        c.env->console.Event("conn %d: write failed: %s", c.id, std::strerror(errno));
        return Flush::kFailed;
      }
      c.out_offset += static_cast<size_t>(r);
    }
    c.last_tx = now;
    if (c.out_offset == p.bytes.size()) {
      c.out.pop_front();
      c.out_offset = 0;
      c.piece_delayed = false;
    }
  }
  return Flush::kDone;
}

void Handshake(Conn& c, int64_t now) {
  ERR_clear_error();
  int r = SSL_accept(c.ssl);
  if (r == 1) {
    c.env->console.Event("conn %d: TLS handshake done (%s)", c.id, SSL_get_cipher_name(c.ssl));
    c.state = Conn::kRead;
    c.want_write = false;
    c.last_rx = now;
    return;
  }
  int err = SSL_get_error(c.ssl, r);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
    // want_write selects POLLOUT or POLLIN for the next handshake round in PollEvents.
    c.want_write = err == SSL_ERROR_WANT_WRITE;
    return;
  }
  c.env->console.Event("conn %d: TLS handshake failed: %s", c.id, TlsErrorText().c_str());
  CloseConn(c, "handshake failed");
}

short PollEvents(const Conn& c) {
  short ev = 0;
  if (c.state == Conn::kHandshake) return c.want_write ? POLLOUT : POLLIN;
  if (WantsInput(c)) ev |= POLLIN;
  if (c.want_write || c.tls_read_wants_write) ev |= POLLOUT;
  return ev;
}

int64_t Deadline(const Conn& c) {
  if (c.state == Conn::kRun) {
    if (c.timer >= 0) return c.timer;
    // A write blocked on the socket, or a pending renegotiation, gets read_timeout_ms from the
    // last byte sent.
    if (c.want_write || c.renegotiating) return c.last_tx + c.env->opt.read_timeout_ms;
    return 0;  // runnable now
  }
  // Every other state runs the read timeout from last_rx, e.g. 1000 + 30000 = 31000.
  return c.last_rx + c.env->opt.read_timeout_ms;
}

}  // namespace hostsim
