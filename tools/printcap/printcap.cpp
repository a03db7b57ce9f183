// printcap: a receipt printer for tests and for integrators without one.
//
// It takes the printer's place on a port and records what arrives: on a
// pseudo-terminal linked as a serial port (COMn), or on a FIFO put where a
// parallel port (LPTn) is looked for. It can also render bytes captured
// before (a plain file used as an LPT entry). One thread, one poll loop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render.h"
#include "sim_common.h"

namespace printcap {
namespace {

using simcommon::g_stop;
using simcommon::NowMs;
using simcommon::ParseDecimal;
using simcommon::ParseSeconds;
using simcommon::WriteAtomically;

const char kHelp[] =
    "Usage: printcap [OPTION]...\n"
    "A receipt printer for tests: records the bytes a program sends to a serial\n"
    "or parallel printer port and shows them readably: text lines (GBK shown as\n"
    "UTF-8), ESC/POS commands by name, NUL and other control bytes by name,\n"
    "silences and the closing of the port.\n"
    "\n"
    "The port (one of):\n"
    "  --link PATH          make a pseudo-terminal and PATH a symbolic link to\n"
    "                       it: --link COM2 gives ./COM2 -> /dev/pts/N, --link\n"
    "                       PREFIX/dosdevices/com2 serves a wine prefix. A link\n"
    "                       already there is replaced, anything else is an error\n"
    "  --fifo PATH          make PATH a FIFO and read it: --fifo LPT1 gives the\n"
    "                       parallel port ./LPT1. A FIFO or link already there is\n"
    "                       replaced, anything else is an error. Every time the\n"
    "                       writer closes the port a line \"-- port closed --\"\n"
    "                       is shown\n"
    "  --render FILE        show the bytes of FILE (captured before, or a plain\n"
    "                       file used as an LPT entry) and exit\n"
    "\n"
    "Options (\"--opt V\" or \"--opt=V\"):\n"
    "  --out F              write the readable form to F (default: standard\n"
    "                       output), line by line as bytes arrive\n"
    "  --raw F              write every byte received to F, unchanged\n"
    "  --gap MS             show a silence of at least MS ms between two bytes\n"
    "                       as \"-- silence S.S s --\" (default 1000; 0: never)\n"
    "  --port-file F        once the port is ready, write its path (the\n"
    "                       pseudo-terminal or the FIFO, newline ended) to F\n"
    "                       through a temporary file and a rename\n"
    "  --idle-exit S        exit after S seconds (fractions allowed) in which no\n"
    "                       byte came\n"
    "  --quiet              no event lines on standard error\n"
    "  --help               this text\n"
    "\n"
    "printcap ends at SIGTERM or SIGINT (or --idle-exit) and removes the link\n"
    "or FIFO it made. Exit status 0, 1 when the port cannot be made, 2 for a\n"
    "bad command line.\n"
    "\n"
    "The readable form, one line per printed line, command or event:\n"
    "  \"text\" CR LF NUL      text in quotes ('\"' and '\\' escaped, bytes that\n"
    "                       are no GBK character as \\xNN), then the control\n"
    "                       bytes that end it; a line ends after LF (and a NUL\n"
    "                       right after it) and after NUL\n"
    "  ESC ! 10 (print mode: double height)\n"
    "                       an ESC/POS command: ESC, FS or GS, the code, the\n"
    "                       parameters in hex and what it does\n"
    "  -- silence 5.0 s --  no byte came for that long\n"
    "  -- port closed --    the writer closed the FIFO\n"
    "\n"
    "Examples:\n"
    "  printcap --link COM2 --raw com2.bin           serial printer COM2\n"
    "  printcap --fifo LPT1 --out lpt1.txt           parallel printer LPT1\n"
    "  printcap --render LPT1                        a plain file as LPT1\n";

constexpr size_t kReadChunk = 4096;
constexpr int kReadsPerRound = 16;
// A line complete but for a possible NUL is shown after this much quiet.
constexpr int64_t kFlushMs = 200;

struct Options {
  std::string link;
  std::string fifo;
  std::string render;
  std::string out;
  std::string raw;
  int64_t gap_ms = 1000;
  std::string port_file;
  int64_t idle_exit_ms = 0;
  bool quiet = false;
};

Options g_opt;
FILE* g_out = nullptr;
FILE* g_raw = nullptr;

void Note(const std::string& text) {
  if (!g_opt.quiet) std::fprintf(stderr, "printcap: %s\n", text.c_str());
}

void EmitLine(const std::string& line) {
  std::fputs(line.c_str(), g_out);
  std::fputc('\n', g_out);
  std::fflush(g_out);
}

// The port: a pseudo-terminal's master behind a link, or a FIFO's read end.
class Port {
 public:
  ~Port() { Close(); }

  bool Open(std::string* error) { return g_opt.link.empty() ? OpenFifo(error) : OpenPty(error); }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // The FIFO's writer has gone: a new read end waits for the next one. It
  // is opened before the old one closes, so that the port never lacks a
  // reader (a writer opening it then would fail).
  bool Renew() {
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd_);
    fd_ = fd;
    return true;
  }

  void Close() {
    if (keep_ >= 0) close(keep_);
    if (fd_ >= 0) close(fd_);
    keep_ = fd_ = -1;
  }

  // Removes the link or FIFO made, when it is still ours.
  void Remove() {
    if (made_.empty()) return;
    if (!g_opt.link.empty()) {
      char target[4096];
      ssize_t n = readlink(made_.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == path_) unlink(made_.c_str());
    } else {
      struct stat st;
      if (lstat(made_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_ino == fifo_ino_) unlink(made_.c_str());
    }
    made_.clear();
  }

 private:
  bool OpenPty(std::string* error) {
    // The slave is held open for the whole life of the port: without it the
    // master reports a hang-up between the other program's opens.
    if (!simcommon::OpenRawPty(&fd_, &keep_, &path_, error)) return false;
    return MakeLink(g_opt.link, error) && WritePortFile(error);
  }

  bool OpenFifo(std::string* error) {
    const std::string& p = g_opt.fifo;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0) {
      if (!S_ISFIFO(st.st_mode) && !S_ISLNK(st.st_mode)) {
        *error = p + " exists and is no FIFO or symbolic link";
        return false;
      }
      unlink(p.c_str());
    }
    if (mkfifo(p.c_str(), 0666) != 0 || lstat(p.c_str(), &st) != 0) {
      *error = "cannot make the FIFO " + p + ": " + std::strerror(errno);
      return false;
    }
    made_ = p;
    fifo_ino_ = st.st_ino;
    path_ = p;
    fd_ = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      *error = "cannot open " + p + ": " + std::strerror(errno);
      return false;
    }
    return WritePortFile(error);
  }

  // `link` -> path_, replacing an earlier link in one rename.
  bool MakeLink(const std::string& link, std::string* error) {
    if (!simcommon::LinkAtomically(path_, link, error)) return false;
    made_ = link;
    return true;
  }

  bool WritePortFile(std::string* error) {
    if (g_opt.port_file.empty() || WriteAtomically(g_opt.port_file, path_ + "\n")) return true;
    *error = "cannot write " + g_opt.port_file;
    return false;
  }

  int fd_ = -1;
  int keep_ = -1;
  std::string path_;
  std::string made_;
  ino_t fifo_ino_ = 0;
};

std::string Seconds(int64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(ms) / 1000.0);
  return buf;
}

int RenderFile() {
  FILE* in = std::fopen(g_opt.render.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "printcap: cannot open %s: %s\n", g_opt.render.c_str(), std::strerror(errno));
    return 1;
  }
  Renderer renderer(EmitLine);
  char buf[kReadChunk];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    renderer.Feed(std::string_view(buf, n));
    if (g_raw) std::fwrite(buf, 1, n, g_raw);
  }
  std::fclose(in);
  renderer.Finish();
  return 0;
}

int Capture() {
  Port port;
  std::string error;
  if (!port.Open(&error)) {
    std::fprintf(stderr, "printcap: %s\n", error.c_str());
    port.Remove();
    return 1;
  }
  Note("port " + port.path() + " ready");

  sigset_t blocked, during_poll;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &during_poll);
  sigdelset(&during_poll, SIGTERM);
  sigdelset(&during_poll, SIGINT);

  Renderer renderer(EmitLine);
  const bool fifo = g_opt.link.empty();
  int64_t last_byte = -1;  // time of the last byte, -1 before the first
  int64_t last_activity = NowMs();
  bool flushed = true;       // nothing held back since the last byte
  bool writer_seen = false;  // a FIFO writer sent bytes since the last close
  uint64_t total = 0;
  const char* why = "signal";
  while (!g_stop) {
    int64_t now = NowMs();
    if (g_opt.idle_exit_ms > 0 && now - last_activity >= g_opt.idle_exit_ms) {
      why = "idle";
      break;
    }
    int64_t deadline = now + 60000;
    if (g_opt.idle_exit_ms > 0 && last_activity + g_opt.idle_exit_ms < deadline)
      deadline = last_activity + g_opt.idle_exit_ms;
    if (!flushed && last_byte + kFlushMs < deadline) deadline = last_byte + kFlushMs;
    int64_t wait = deadline > now ? deadline - now : 0;
    timespec ts{static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000};
    pollfd p{port.fd(), POLLIN, 0};
    int n = ppoll(&p, 1, &ts, &during_poll);
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "printcap: poll failed: %s\n", std::strerror(errno));
      break;
    }
    if (g_stop) break;
    now = NowMs();
    if (!flushed && now - last_byte >= kFlushMs) {
      renderer.FlushComplete();
      flushed = true;
    }
    if (n <= 0) continue;
    char buf[kReadChunk];
    for (int k = 0; k < kReadsPerRound; ++k) {
      ssize_t r = read(port.fd(), buf, sizeof buf);
      if (r > 0) {
        if (g_opt.gap_ms > 0 && last_byte >= 0 && now - last_byte >= g_opt.gap_ms)
          renderer.Event("-- silence " + Seconds(now - last_byte) + " s --");
        if (g_raw) {
          std::fwrite(buf, 1, static_cast<size_t>(r), g_raw);
          std::fflush(g_raw);
        }
        renderer.Feed(std::string_view(buf, static_cast<size_t>(r)));
        total += static_cast<uint64_t>(r);
        last_byte = last_activity = now;
        flushed = false;
        writer_seen = true;
        continue;
      }
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) break;
      if (r == 0 && fifo) {
        // The writer closed the port.
        if (writer_seen) renderer.Event("-- port closed --");
        writer_seen = false;
        flushed = true;
        if (!port.Renew()) {
          std::fprintf(stderr, "printcap: cannot reopen %s: %s\n", port.path().c_str(), std::strerror(errno));
          g_stop = 1;
        }
        break;
      }
      // A pseudo-terminal gives an error only when it is gone.
      std::fprintf(stderr, "printcap: read failed: %s\n", r == 0 ? "end of file" : std::strerror(errno));
      g_stop = 1;
      break;
    }
  }
  renderer.Finish();
  port.Remove();
  port.Close();
  Note(std::string("exiting (") + why + "), " + std::to_string(total) + " bytes");
  return 0;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "printcap: %s\nTry 'printcap --help'.\n", why.c_str());
  return 2;
}

int ParseOptions(int argc, char** argv, bool* help) {
  simcommon::ArgWalker args(argc, argv);
  while (args.Next()) {
    const std::string arg = args.name();
    const bool has_value = args.has_value();
    auto need = [&]() -> const char* { return args.Value(); };
    const char* v = nullptr;
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      *help = true;
      return 0;
    } else if (arg == "--quiet") {
      if (has_value) return Usage("--quiet takes no value");
      g_opt.quiet = true;
    } else if (!(v = need())) {
      return Usage(arg.rfind("--", 0) == 0 ? "missing value for " + arg : "unknown argument " + arg);
    } else if (arg == "--link" || arg == "--fifo" || arg == "--render") {
      if (*v == '\0') return Usage("empty " + arg);
      (arg == "--link" ? g_opt.link : arg == "--fifo" ? g_opt.fifo : g_opt.render) = v;
    } else if (arg == "--out") {
      g_opt.out = v;
    } else if (arg == "--raw") {
      g_opt.raw = v;
    } else if (arg == "--gap") {
      if (!ParseDecimal(v, 0, 86400000, &n)) return Usage("bad --gap");
      g_opt.gap_ms = n;
    } else if (arg == "--port-file") {
      g_opt.port_file = v;
    } else if (arg == "--idle-exit") {
      if (!ParseSeconds(v, 0.001, &g_opt.idle_exit_ms)) return Usage("bad --idle-exit");
    } else {
      return Usage("unknown option " + arg);
    }
  }
  int ports = !g_opt.link.empty() + !g_opt.fifo.empty() + !g_opt.render.empty();
  if (ports != 1) return Usage("give exactly one of --link, --fifo and --render");
  return 0;
}

}  // namespace
}  // namespace printcap

int main(int argc, char** argv) {
  using namespace printcap;
  bool help = false;
  int status = ParseOptions(argc, argv, &help);
  if (help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (status != 0) return status;

  simcommon::InstallStopSignals();

  g_out = stdout;
  if (!g_opt.out.empty()) {
    g_out = std::fopen(g_opt.out.c_str(), "wb");
    if (!g_out) {
      std::fprintf(stderr, "printcap: cannot open %s: %s\n", g_opt.out.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (!g_opt.raw.empty()) {
    g_raw = std::fopen(g_opt.raw.c_str(), "wb");
    if (!g_raw) {
      std::fprintf(stderr, "printcap: cannot open %s: %s\n", g_opt.raw.c_str(), std::strerror(errno));
      return 1;
    }
  }
  status = g_opt.render.empty() ? Capture() : RenderFile();
  if (g_raw) std::fclose(g_raw);
  if (g_out != stdout) std::fclose(g_out);
  return status;
}
