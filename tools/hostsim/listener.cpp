/*
 * Opens a non-blocking loopback listener, writes the ready files, then runs one poll loop that
 * accepts connections and services every open one each round. Each round's pollfd array holds the
 * listener first while it is open, then one entry per connection in conns order, and Service reads
 * revents by that same index. Connections in kDone are dropped after each round. The loop ends on
 * g_stop, a poll failure, --idle-exit, or once the listener is closed and no connection is left.
 */
#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "clock.h"
#include "files.h"
#include "session.h"
#include "stop.h"
#include "tls.h"

namespace hostsim {
namespace {

using simcommon::g_stop;
using simcommon::NowMs;

int Listen(long wanted, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(wanted));
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // close can overwrite errno, so the failing call's errno is kept for Serve's message.
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// One round of a connection: the handshake, what came in, then its script.
void Service(Conn& c, short revents, int64_t now) {
  if (c.state == Conn::kHandshake) {
    if (revents != 0)
      Handshake(c, now);
    else if (now - c.last_rx >= c.env->opt.read_timeout_ms)
      CloseConn(c, "handshake timed out");
    if (c.state == Conn::kHandshake || c.state == Conn::kDone) return;
  }
  // Decrypted bytes buffered inside TLS never show in poll, so pending SSL data, or a read that
  // needed to write, also triggers a read.
  if (WantsInput(c) &&
      ((revents & (POLLIN | POLLHUP | POLLERR)) || c.tls_read_wants_write || (c.ssl && SSL_has_pending(c.ssl))))
    ReadAvailable(c, now);
  // Reset, or both directions shut: nothing more can be read or written.
  if ((revents & (POLLERR | POLLHUP)) && !WantsInput(c) && c.state != Conn::kDone) {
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

// The files that tell a test hostsim is ready: the count, then the port.
bool WriteReadyFiles(const Env& env, int port) {
  std::string error;
  // Writing the count first means that once the port file exists, the count file already holds 0.
  // If the count fails, the port file is never written.
  if (simcommon::WriteLineFile(env.opt.count_file, "0", &error) &&
      simcommon::WriteLineFile(env.opt.port_file, std::to_string(port), &error))
    return true;
  env.console.Error("%s", error.c_str());
  return false;
}

}  // namespace

int Serve(Env& env, SSL_CTX* ctx) {
  const Options& opt = env.opt;
  int port = 0;
  int listener = Listen(opt.port, &port);
  if (listener < 0) {
    env.console.Error("cannot listen on 127.0.0.1:%ld: %s", opt.port, std::strerror(errno));
    return 1;
  }
  if (!WriteReadyFiles(env, port)) {
    close(listener);
    return 1;
  }
  env.console.Event("listening on 127.0.0.1:%d (%s)", port, opt.tls ? "TLS 1.2" : "TCP");

  simcommon::StopAwareWait waiter;
  std::vector<std::unique_ptr<Conn>> conns;
  long accepted = 0;
  int64_t idle_since = NowMs();
  const char* why = "signal";
  while (!g_stop) {
    int64_t now = NowMs();
    if (listener < 0 && conns.empty()) {
      why = "all connections served";
      break;
    }
    if (conns.empty() && simcommon::IdleOver(opt.idle_exit_ms, idle_since, now)) {
      why = "idle";
      break;
    }
    std::vector<pollfd> fds;
    // With --idle-exit set and no connection open, the wait ends when the idle time runs out;
    // otherwise it lasts at most 60 s, and each connection below can pull it earlier.
    simcommon::Wakeup wakeup(opt.idle_exit_ms > 0 && conns.empty() ? idle_since + opt.idle_exit_ms : now + 60000);
    if (listener >= 0) fds.push_back({listener, POLLIN, 0});
    for (auto& c : conns) {
      fds.push_back({c->fd, PollEvents(*c), 0});
      // A connection with TLS data already buffered gets a deadline of now, so the wait returns at
      // once instead of sleeping on a socket that won't turn readable.
      wakeup.Earlier(c->ssl && WantsInput(*c) && SSL_has_pending(c->ssl) ? now : Deadline(*c));
    }
    int n = waiter.Wait(fds.data(), fds.size(), wakeup.WaitFrom(now));
    if (n < 0 && errno != EINTR) {
      env.console.Error("poll failed: %s", std::strerror(errno));
      break;
    }
    if (g_stop) break;
    now = NowMs();
    // k is where the connections' entries start in fds: 1 while the listener is open, else 0.
    size_t k = 0;
    if (listener >= 0) {
      bool ready = n > 0 && (fds[k].revents & POLLIN);
      ++k;
      while (ready && listener >= 0) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        auto c = std::make_unique<Conn>();
        c->env = &env;
        c->id = static_cast<int>(++accepted);
        c->fd = fd;
        // Line n serves connection n and the last line serves all later ones. With two lines,
        // connection 1 takes lines[0], and 2 and 5 take lines[1].
        c->line = &opt.lines[std::min<size_t>(static_cast<size_t>(accepted), opt.lines.size()) - 1];
        c->last_rx = c->last_tx = now;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        env.console.Event("conn %d: accepted, script \"%s\"", c->id, c->line->text.c_str());
        if (opt.max_connections > 0 && accepted >= opt.max_connections) {
          close(listener);
          listener = -1;
          env.console.Event("%ld connections accepted: no longer listening", accepted);
        }
        // A close line never joins conns: the connection is closed here and freed at continue.
        if (c->line->close_at_accept) {
          CloseConn(*c, "close");
          idle_since = now;
          continue;
        }
        if (ctx) {
          c->ssl = SSL_new(ctx);
          if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1) {
            env.console.Event("conn %d: no TLS object: %s", c->id, TlsErrorText().c_str());
            CloseConn(*c, "TLS set-up failed");
            idle_since = now;
            continue;
          }
          c->state = Conn::kHandshake;
        }
        // The fds entry appended below follows the existing connections' entries, so its index is
        // k plus its position in conns. Its revents is preset to POLLIN rather than asked of poll.
        conns.push_back(std::move(c));
        // Serviced below in this same round: the peer may already have sent.
        fds.push_back({conns.back()->fd, 0, POLLIN});
      }
    }
    for (size_t i = 0; i < conns.size(); ++i) Service(*conns[i], fds[k + i].revents, now);
    size_t before = conns.size();
    std::erase_if(conns, [](const std::unique_ptr<Conn>& c) { return c->state == Conn::kDone; });
    // The idle clock restarts only when this round removed the last connection.
    if (before != 0 && conns.empty()) idle_since = now;
  }
  if (listener >= 0) close(listener);
  for (auto& c : conns) CloseConn(*c, "hostsim exits");
  env.console.Event("exiting (%s), %ld connections, %ld request frames", why, accepted, env.frames);
  return 0;
}

}  // namespace hostsim
