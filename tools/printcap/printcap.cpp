// printcap: a receipt printer for tests and for integrators without one.
//
// It takes the printer's place on a port and records what arrives: on a
// pseudo-terminal linked as a serial port (COMn), or on a FIFO put where a
// parallel port (LPTn) is looked for. It can also render bytes captured
// before (a plain file used as an LPT entry). One thread, one poll loop.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "command_line.h"
#include "console.h"
#include "files.h"
#include "out_file.h"
#include "pty.h"
#include "render.h"
#include "start.h"
#include "stop.h"

namespace printcap {
namespace {

using simcommon::g_stop;
using simcommon::NowMs;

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

struct Options : simcommon::BaseOptions {
  std::string link;
  std::string fifo;
  std::string render;
  std::string out;
  std::string raw;
  int64_t gap_ms = 1000;
};

Options g_opt;
simcommon::Console g_console("printcap");
simcommon::OutFile g_out;
simcommon::OutFile g_raw;

void EmitLine(const std::string& line) { g_out.Line(line); }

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
      simcommon::RemoveLinkTo(made_, path_);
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

  bool WritePortFile(std::string* error) { return simcommon::WriteLineFile(g_opt.port_file, path_, error); }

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
    g_console.Error("cannot open %s: %s", g_opt.render.c_str(), std::strerror(errno));
    return 1;
  }
  Renderer renderer(EmitLine);
  char buf[kReadChunk];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    renderer.Feed(std::string_view(buf, n));
    g_raw.Write(buf, n, false);
  }
  std::fclose(in);
  renderer.Finish();
  return 0;
}

int Capture() {
  Port port;
  std::string error;
  if (!port.Open(&error)) {
    g_console.Error("%s", error.c_str());
    port.Remove();
    return 1;
  }
  g_console.Say("port " + port.path() + " ready");

  simcommon::StopAwareWait waiter;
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
    if (simcommon::IdleOver(g_opt.idle_exit_ms, last_activity, now)) {
      why = "idle";
      break;
    }
    simcommon::Wakeup wakeup(now + 60000);
    if (g_opt.idle_exit_ms > 0) wakeup.Earlier(last_activity + g_opt.idle_exit_ms);
    if (!flushed) wakeup.Earlier(last_byte + kFlushMs);
    pollfd p{port.fd(), POLLIN, 0};
    int n = waiter.Wait(&p, 1, wakeup.WaitFrom(now));
    if (n < 0 && errno != EINTR) {
      g_console.Error("poll failed: %s", std::strerror(errno));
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
        g_raw.Write(buf, static_cast<size_t>(r), true);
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
          g_console.Error("cannot reopen %s: %s", port.path().c_str(), std::strerror(errno));
          g_stop = 1;
        }
        break;
      }
      // A pseudo-terminal gives an error only when it is gone.
      g_console.Error("read failed: %s", r == 0 ? "end of file" : std::strerror(errno));
      g_stop = 1;
      break;
    }
  }
  renderer.Finish();
  port.Remove();
  port.Close();
  g_console.Say(std::string("exiting (") + why + "), " + std::to_string(total) + " bytes");
  return 0;
}

int ParseOptions(int argc, char** argv, const simcommon::Console& console, Options* opt) {
  using namespace simcommon;
  std::vector<Option> options = {
      NonEmptyOption("--link", &opt->link),     NonEmptyOption("--fifo", &opt->fifo),
      NonEmptyOption("--render", &opt->render), TextOption("--out", &opt->out),
      TextOption("--raw", &opt->raw),           DecimalOption("--gap", 0, 86400000, &opt->gap_ms),
  };
  AddBaseOptions(opt, 0.001, &options);
  return ReadCommandLine(argc, argv, options, kHelp, console, [opt] {
    int ports = !opt->link.empty() + !opt->fifo.empty() + !opt->render.empty();
    return ports == 1 ? std::string() : std::string("give exactly one of --link, --fifo and --render");
  });
}

}  // namespace
}  // namespace printcap

int main(int argc, char** argv) {
  using namespace printcap;
  int status = simcommon::Start(argc, argv, &g_console, &g_opt, ParseOptions);
  if (status >= 0) return status;

  g_out.Use(stdout);
  if (!g_opt.out.empty() && !g_out.Open(g_opt.out, "wb", "", g_console)) return 1;
  if (!g_opt.raw.empty() && !g_raw.Open(g_opt.raw, "wb", "", g_console)) return 1;
  return g_opt.render.empty() ? Capture() : RenderFile();
}
