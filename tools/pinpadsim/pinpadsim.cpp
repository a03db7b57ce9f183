// pinpadsim: a PIN pad for tests and for integrators without one.
//
// One thread and one poll loop over the port. By default the port is a
// pseudo-terminal: the pad holds the master, the engine opens the slave
// (through a link such as ./COM1). The pad also keeps a descriptor of the
// slave itself, so that the master never sees a hang-up while the engine
// closes and reopens its port between calls. Incoming bytes go through a
// frame reader that judges them as the engine would; every frame (good or
// bad) is logged as it arrives, whatever the script is doing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frame.h"
#include "sim_common.h"
#include "script.h"

namespace pinpadsim {
namespace {

using simcommon::g_stop;
using simcommon::NowMs;
using simcommon::ParseDecimal;
using simcommon::ParseSeconds;
using simcommon::WriteAtomically;

// Help text that main prints to standard output for --help or -h. The defaults it names match the
// initial values in Options: 9600 baud, parity none, a 60 s reply timeout, a 500 ms byte timeout
// and a 3 s linger.
const char kHelp[] =
    "Usage: pinpadsim [OPTION]...\n"
    "A PIN pad for tests: plays the pad's side of the serial conversation with\n"
    "the payment engine. It answers the link test, runs one script line per\n"
    "transaction request, answers the instructions 998 and 994, takes 991, and\n"
    "logs every frame in both directions.\n"
    "\n"
    "Options (\"--opt V\" or \"--opt=V\"):\n"
    "  --link PATH          make PATH a symbolic link to the pad's pseudo-terminal:\n"
    "                       --link COM1 gives ./COM1 -> /dev/pts/N, --link\n"
    "                       PREFIX/dosdevices/com1 serves a wine prefix; repeatable.\n"
    "                       A link already there is replaced, anything else is an\n"
    "                       error; links still pointing at the pad go at exit\n"
    "  --device PATH        use this serial device instead of a pseudo-terminal\n"
    "  --baud N             speed of --device (default 9600)\n"
    "  --parity P           parity of --device: none (default), odd or even\n"
    "  --port-file F        once the port is ready and linked, write its device\n"
    "                       path (newline ended) to F through a temporary file and\n"
    "                       a rename; written again when the port comes back after\n"
    "                       a hang-up\n"
    "  --script F           script file, one line per transaction\n"
    "  --do LINE            one script line; repeatable, after the --script lines\n"
    "  --log F              append one line per frame received or sent (below)\n"
    "  --link-test A        answer to the link test: ack (default), nak or silent;\n"
    "                       ack+hangup[:MS] answers ack and hangs up (as the\n"
    "                       hangup step, default 3000 ms) after the first one, so\n"
    "                       that the engine's transaction request cannot be written\n"
    "  --reply-timeout S    how long a host step waits for the relayed host reply\n"
    "                       (default 60); then the rest of the line is dropped\n"
    "  --byte-timeout MS    drop a frame whose next byte takes longer (default 500)\n"
    "  --idle-exit S        exit after S seconds (fractions allowed) in which no\n"
    "                       byte came or went and no step was pending (a port\n"
    "                       that failed to come back after a hang-up is idle)\n"
    "  --max-transactions N take N transaction requests (later ones are logged,\n"
    "                       not answered); once the Nth line has run, exit after\n"
    "                       --linger seconds without a byte\n"
    "  --linger S           see --max-transactions (default 3)\n"
    "  --quiet              no event lines on standard error\n"
    "  --help               this text\n"
    "\n"
    "Frame: STX, payload length (two bytes, high first), payload, ETX, LRC (XOR\n"
    "of the length bytes, the payload and ETX). Payload: path byte, type byte,\n"
    "six-character identifier, body. Bodies are fields separated by FS (1c).\n"
    "The pad's frames copy type and identifier from the frame they answer; in a\n"
    "transaction, from its transaction request.\n"
    "\n"
    "What comes in and what the pad does with it:\n"
    "  path 01                link test: answered on path 02 with body 06 (ACK),\n"
    "                         15 (NAK) or not at all, as --link-test says\n"
    "  path 03, field 1 998   result data: the line's 998 answer\n"
    "  path 03, field 1 994   slip: the line's 994 answer\n"
    "  path 03, field 1 991   print order: logged, never answered\n"
    "  path 03, other         transaction request: starts the next transaction\n"
    "  path 06                host reply relayed by the engine: taken by the host\n"
    "                         step waiting for it, else only logged\n"
    "  anything else, and frames with a bad length, ETX or LRC: logged, dropped\n"
    "\n"
    "Script: transaction n follows line n; the last line applies to all later\n"
    "transactions; no script means \"ack 00\". In a --script file, blank lines\n"
    "and lines starting with '#' are skipped. A line is items separated by ';'.\n"
    "Steps run in order once the transaction request has come:\n"
    "  host HEX... [expect HEX...]  send a host-bound frame with this body (hex\n"
    "                         words are joined: host 6000030000 0200 3020); wait\n"
    "                         for the relayed reply; with expect, a reply body\n"
    "                         that differs is logged and sets exit status 3\n"
    "  send [HEX...]          send a frame with this body; wait for nothing\n"
    "  ack CODE [TEXT]        final ACK, body 06 FS CODE FS TEXT\n"
    "  nak CODE [TEXT]        final NAK, body 15 FS CODE FS TEXT\n"
    "  wait MS                pause MS ms\n"
    "  bytes HEX...           write these bytes as they are, not in a frame\n"
    "  hangup [MS]            hang up: hold back the engine's writes, let it read\n"
    "                         what the pad sent (3 s at most), then close the port\n"
    "                         for MS ms (default 3000): the engine's writes fail\n"
    "                         and its reads see nothing. Then a new pseudo-terminal\n"
    "                         behind the same links; the line goes on from there.\n"
    "                         With --device the pad only stops listening\n"
    "After the last step the pad is silent in the transaction (it still answers\n"
    "link tests and instructions). host, send, ack and nak take modifiers:\n"
    "  path=HH                path byte (default 03; 55 marks a transaction that\n"
    "                         may be approved already)\n"
    "  type=HH  id=XXXXXX     type byte, identifier instead of the request's\n"
    "  etx=HH  lrc=HH|bad     this byte for ETX; this LRC, or the right one inverted\n"
    "  len=N                  length field N, the payload sent as it is\n"
    "  pad=N                  body filled with '0' to a payload of N bytes\n"
    "                         (an unquoted word of one of these forms is always\n"
    "                         a modifier, never part of a TEXT)\n"
    "How the line answers the completion instructions (items anywhere in the\n"
    "line; in A,B,... the k-th instruction of the transaction takes the k-th\n"
    "answer, the last repeats):\n"
    "  998 A,...              full (57 fields, the default) | N (fields 1..N) |\n"
    "                         nak[:CODE] | silent\n"
    "  994 A,...              N[/SENT]: line count N, SENT lines sent (default:\n"
    "                         as many as counted; a negative N sends none) |\n"
    "                         nak[:CODE] | silent. Default: the line items, else 2\n"
    "                         lines\n"
    "                         An answer may end in +hangup[:MS]: once it is sent\n"
    "                         the pad hangs up as in hangup, so that the engine's\n"
    "                         next writes fail (a 991 that cannot be sent)\n"
    "  f998 N [TEXT]          field N of the 998 answer\n"
    "  line [TEXT]            next slip line; unlisted lines are generated\n"
    "NAK answers have the body 15 FS CODE FS (CODE default 96). The 994 answer\n"
    "is 06 FS count FS line 1 FS ... The 998 answer's fields: 1 is 06; 2, 3 and\n"
    "4 copy the 998 request's merchant, terminal and merchant name; 9 the card\n"
    "1234567890123456; 11 the transaction name and 18 and 46 the amount of the\n"
    "transaction request; 13 batch 000001; 14 the transaction number as trace;\n"
    "15 the time MMDDhhmmss; 17 hhmmss and trace; other fields sample values.\n"
    "TEXT is the item's remaining words joined by one blank, or \"quoted\" words\n"
    "(they may hold ';'; \"\" is empty). UTF-8 goes out as GBK; text that is not\n"
    "UTF-8 goes out as it is.\n"
    "\n"
    "Log lines (hex is lowercase, the frame as on the wire):\n"
    "  rx HEX path=PP type=TT id=IIIIII WHAT DETAILS   a good frame received\n"
    "  tx HEX path=PP type=TT id=IIIIII WHAT DETAILS   a frame sent\n"
    "  rx-bad HEX REASON      bad length, no ETX, bad LRC, cut short\n"
    "  rx-noise HEX           bytes outside a frame\n"
    "  tx-raw HEX             a bytes step\n"
    "  # TEXT                 events: transactions, replies checked, hang-ups\n"
    "WHAT is link-test, request, 998, 994, 991, host-reply, short or other in;\n"
    "link-ack, link-nak, host, frame, ack, nak, 998-answer, 994-answer,\n"
    "998-nak, 994-nak out. DETAILS show fields (non-ASCII bytes as \\xNN, FS as\n"
    "|) or lengths.\n"
    "\n"
    "Examples:\n"
    "  pinpadsim --link COM1 --port-file ready --log pad.log\n"
    "  pinpadsim --link COM1 --do \"host 6000000000 0200 11; ack 00 approved\"\n"
    "  pinpadsim --link COM1 --do \"nak 51 \\\"insufficient funds\\\"\" --idle-exit 30\n"
    "  pinpadsim --link COM1 --do \"host 6000000000 0200; send 0200 path=55\"\n"
    "  pinpadsim --link COM1 --do \"ack 00; 998 56; 994 nak,3+hangup\"\n"
    "\n"
    "A hang-up removes the pad's links; when the port comes back it links only\n"
    "names that are still free (another pad may have taken them meanwhile), and\n"
    "the pad exits when all are taken.\n"
    "\n"
    "Exit status: 0 after SIGTERM, SIGINT, --max-transactions, --idle-exit or\n"
    "with all links taken;\n"
    "1 when the port, a link or the log cannot be made; 2 for a bad command line\n"
    "or script; 3 as 0, but a host reply differed from its expect.\n";

// Size of the stack buffer for each read() in Run. Together with kReadsPerRound, one poll round
// reads at most 16 × 4096 = 65536 bytes before timers and script steps get their turn again.
constexpr size_t kReadChunk = 4096;
constexpr int kReadsPerRound = 16;  // bounds one round's reading
// Limit for writing a whole frame. It keeps a port that stops taking bytes from holding the single
// loop for longer than 5 s.
constexpr int64_t kWriteLimitMs = 5000;
// Delay before another reopen attempt after Reopen fails with links still free. It is also how
// long the port stays closed after the line is lost in Run.
constexpr int64_t kRetryOpenMs = 1000;

enum class LinkTest { kAck, kNak, kSilent };

// ParseOptions fills the single instance g_opt, which is read everywhere and not changed once Run
// starts. A zero idle_exit_ms or max_transactions turns that feature off, because both are tested
// with "> 0".
struct Options {
  std::vector<std::string> links;
  std::string device;
  long baud = 9600;
  std::string parity = "none";
  std::string port_file;
  std::vector<Line> lines;
  std::string log_file;
  LinkTest link_test = LinkTest::kAck;
  long link_test_hangup_ms = -1;  // >= 0: hang up after the first link test
  int64_t reply_timeout_ms = 60000;
  int64_t byte_timeout_ms = 500;
  int64_t idle_exit_ms = 0;
  long max_transactions = 0;
  int64_t linger_ms = 3000;
  bool quiet = false;
};

// Written only by ParseOptions; read by the port, the transaction code and the loop.
Options g_opt;
// Null unless --log was given; LogLine then writes nothing.
FILE* g_log = nullptr;
// Set by OnHostReply when an expect check fails; Run then returns exit status 3 instead of 0.
bool g_check_failed = false;
// Updated for each byte read, each frame send attempt (even with the port closed) and each bytes
// step. --idle-exit and --linger are measured from this time.
int64_t g_last_activity = 0;

// Goes only to standard error and is suppressed by --quiet. vsnprintf cuts a message at 511
// characters.
void Event(const char* fmt, ...) {
  if (g_opt.quiet) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "pinpadsim: %s\n", buf);
}

// Flushes after every line, so the log is complete up to the last frame even if the process is
// killed.
void LogLine(const std::string& line) {
  if (!g_log) return;
  std::fputs(line.c_str(), g_log);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

// An event for both the log ("# ...") and standard error.
void Note(const std::string& text) {
  // Goes to the log even under --quiet; only the standard error copy is suppressed.
  LogLine("# " + text);
  Event("%s", text.c_str());
}

// Two lowercase digits per byte, most significant nibble first: the bytes 02 1c give "021c".
std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Bytes for a log line: printable ASCII as it is, FS as '|', else \xNN.
std::string Printable(std::string_view bytes) {
  // The backslash and '|' are escaped as well, so in a log line '|' always means FS and "\x"
  // always starts an escape. For example, "a|b" becomes "a\x7cb".
  std::string out;
  for (unsigned char c : bytes) {
    if (c == static_cast<unsigned char>(kFs)) {
      out.push_back('|');
    } else if (c >= 0x20 && c < 0x7f && c != '\\' && c != '|') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Masks to the low byte before formatting, so any int prints as exactly two lowercase hex digits
// (0x103 prints as "03").
std::string Byte2(int b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", b & 0xff);
  return buf;
}

// ---------------------------------------------------------------------------
// The port.

class Port {
 public:
  // Opens the pseudo-terminal (and links it) or the device; writes the port
  // file. On failure returns false with a reason.
  bool Open(std::string* error) {
    // Closes any earlier descriptors first, so calling Open again never leaks them.
    Close();
    return g_opt.device.empty() ? OpenPty(error) : OpenDevice(error);
  }

  // Opens the port again after a hang-up. Its links were removed when it
  // hung up; a link that exists now belongs to another program (a later
  // pad on the same COM name) and is left to it. False with a reason when
  // the port cannot be opened; *taken is set when every link was taken.
  bool Reopen(std::string* error, bool* taken) {
    *taken = false;
    Close();
    // A device keeps no links and its path does not change, so reopening it is just another
    // OpenDevice.
    if (!g_opt.device.empty()) return OpenDevice(error);
    if (!simcommon::OpenRawPty(&fd_, &keep_, &path_, error)) return false;
    size_t made = 0;
    for (const std::string& link : g_opt.links) {
      struct stat st;
      // lstat rather than stat, so a dangling link made by someone else also counts as taken and
      // is not replaced.
      if (lstat(link.c_str(), &st) == 0) {
        Note("link " + link + " taken by another program: left to it");
        continue;
      }
      // Failing to make one link undoes the whole reopen, including links already made in this
      // call, and leaves the port closed.
      if (!MakeLink(link, error)) {
        CloseAndUnlink();
        return false;
      }
      ++made;
    }
    // "taken" applies only when links were asked for and none could be made. Without any --link,
    // made stays 0 and the reopen succeeds.
    if (!g_opt.links.empty() && made == 0) {
      *taken = true;
      Close();
      *error = "every link taken";
      return false;
    }
    // The port file is rewritten only after the links exist, so whoever waits on it finds them in
    // place.
    if (!WritePortFile(error)) {
      CloseAndUnlink();
      return false;
    }
    return true;
  }

  // Closes the port and removes the links to it, so that no link is left
  // pointing at a device number that the system may hand to someone else.
  void CloseAndUnlink() {
    // path_ is not cleared by Close, and RemoveLinks compares link targets against it. Both orders
    // would therefore find the same links.
    RemoveLinks();
    Close();
  }

  void Close() {
    // On a pseudo-terminal, the slave copy kept open is closed along with the master.
    if (keep_ >= 0) close(keep_);
    // The exclusive mark lives in the device, beyond this descriptor.
    if (fd_ >= 0 && keep_ < 0) ioctl(fd_, TIOCNXCL);
    if (fd_ >= 0) close(fd_);
    // Both descriptors are marked closed, so Close can be called again safely and IsOpen turns
    // false.
    keep_ = fd_ = -1;
  }

  // Removes the links that still point at the pad's current device.
  void RemoveLinks() {
    // A link is removed only when its target equals path_. A link that another program has
    // repointed elsewhere is left alone.
    for (const std::string& link : g_opt.links) {
      char target[4096];
      // readlink does not add a terminator, so the length it returns is used to build the string.
      // One byte is left spare in the buffer.
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == path_) unlink(link.c_str());
    }
  }

  // fd_ is the master on a pseudo-terminal, or the device itself; it is what Run polls and reads.
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // keep_ is opened only by OpenRawPty, so it also tells a pseudo-terminal from a device.
  bool IsPty() const { return keep_ >= 0; }

  // Stops what the engine writes from getting through (its writes wait),
  // while the pad's bytes still reach it. Pseudo-terminal only.
  void StopEngineOutput() {
    // TCOOFF on the slave suspends output from the slave side, which is the engine's writes toward
    // the pad. Bytes already queued for the engine to read are unaffected.
    if (keep_ >= 0) tcflow(keep_, TCOOFF);
  }

  // Bytes the pad sent that the engine has not read yet (pseudo-terminal),
  // or that the device has not put on the wire; 0 when unknown.
  int Unread() const {
    // FIONREAD on the slave counts what the engine has not read yet; TIOCOUTQ on a device counts
    // what is still in the output queue. An ioctl failure reports 0, which ContinueHangUp treats
    // as "read".
    int n = 0;
    if (keep_ >= 0) {
      if (ioctl(keep_, FIONREAD, &n) != 0) n = 0;
    } else if (fd_ >= 0) {
      if (ioctl(fd_, TIOCOUTQ, &n) != 0) n = 0;
    }
    return n;
  }
  const std::string& path() const { return path_; }

  // Writes all bytes within kWriteLimitMs.
  bool Write(std::string_view bytes) {
    // Fails at once when the port is closed; SendFrame closes that case before calling.
    if (fd_ < 0) return false;
    // One deadline covers the whole buffer, not each write() call.
    int64_t deadline = NowMs() + kWriteLimitMs;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = write(fd_, bytes.data() + done, bytes.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      // A zero write, EAGAIN or EINTR waits for room. Any other error fails at once and leaves
      // errno for the caller's message.
      if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
      int64_t left = deadline - NowMs();
      if (left <= 0) return false;
      pollfd p{fd_, POLLOUT, 0};
      // The poll result is ignored: the loop writes again and rechecks the deadline either way.
      poll(&p, 1, static_cast<int>(left));
    }
    return true;
  }

 private:
  bool OpenPty(std::string* error) {
    // The slave is held open for the whole life of the port: without it the
    // master reports a hang-up between the other program's opens.
    if (!simcommon::OpenRawPty(&fd_, &keep_, &path_, error)) return false;
    // If a link fails, the port is closed. Links made earlier in this loop are removed by Run's
    // RemoveLinks on the failure path.
    for (const std::string& link : g_opt.links) {
      if (!MakeLink(link, error)) {
        Close();
        return false;
      }
    }
    return WritePortFile(error);
  }

  bool OpenDevice(std::string* error) {
    // O_NONBLOCK keeps reads and writes from blocking the single loop. O_NOCTTY keeps the device
    // from becoming the controlling terminal.
    int fd = open(g_opt.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio;
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
      *error = "cannot open " + g_opt.device + ": " + std::strerror(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    // B9600 covers 9600 and any rate not listed. ParseOptions admits only the listed rates.
    speed_t speed = B9600;
    switch (g_opt.baud) {
      case 1200: speed = B1200; break;
      case 2400: speed = B2400; break;
      case 4800: speed = B4800; break;
      case 19200: speed = B19200; break;
      case 38400: speed = B38400; break;
      case 57600: speed = B57600; break;
      case 115200: speed = B115200; break;
      default: break;
    }
    // Raw mode: no line editing, echo or character translation, so frame bytes pass unchanged.
    cfmakeraw(&tio);
    // Starts from no parity, one stop bit and no hardware flow control. Only the --parity choice
    // is added back.
    tio.c_cflag &= ~(PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines; CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    if (g_opt.parity == "odd") tio.c_cflag |= PARENB | PARODD;
    if (g_opt.parity == "even") tio.c_cflag |= PARENB;
    // With VMIN and VTIME both 0, read() returns at once with whatever is there, possibly 0 bytes.
    // Run relies on this, together with POLLHUP, to tell an idle line from a lost one.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    const char* failed = nullptr;
    // TIOCEXCL makes later opens of the device by other programs fail until Close clears it with
    // TIOCNXCL.
    if (ioctl(fd, TIOCEXCL) != 0) {
      failed = "exclusive use";
    } else if (tcsetattr(fd, TCSANOW, &tio) != 0) {
      // A pseudo-terminal has no parity and may refuse it outright.
      tio.c_cflag &= ~(PARENB | PARODD);
      // With parity none already requested, retrying without parity cannot help, so the setup
      // fails. Otherwise the port runs without parity and a note says so.
      if ((g_opt.parity == "none") || tcsetattr(fd, TCSANOW, &tio) != 0)
        failed = "line settings";
      else
        Note("parity not taken by " + g_opt.device + ": none used");
    }
    if (failed) {
      *error = "cannot set up " + g_opt.device + " (" + failed + "): " + std::strerror(errno);
      close(fd);
      return false;
    }
    // Drops bytes left over from before the open in both directions, so the frame reader starts
    // clean.
    tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    path_ = g_opt.device;
    return WritePortFile(error);
  }

  // `link` -> path_, replacing an earlier link in one rename.
  bool MakeLink(const std::string& link, std::string* error) { return simcommon::LinkAtomically(path_, link, error); }

  // Without --port-file this succeeds without writing anything. On failure it closes the port, so
  // the caller gets a closed port along with the reason.
  bool WritePortFile(std::string* error) {
    if (g_opt.port_file.empty() || WriteAtomically(g_opt.port_file, path_ + "\n")) return true;
    *error = "cannot write " + g_opt.port_file;
    Close();
    return false;
  }

  // Master of the pseudo-terminal, or the device; -1 when closed.
  int fd_ = -1;
  // The pad's own descriptor of the slave; -1 for a device or when closed.
  int keep_ = -1;
  // Slave path or device path. Links point at it and the port file holds it. It is kept after
  // Close so that RemoveLinks can still match against it.
  std::string path_;
};

// The single port, opened by Run, closed and reopened around hang-ups, and closed at exit.
Port g_port;
// ClosePort sets it to now + MS. Run reopens when it is due and resets it to -1 on success, or
// moves it kRetryOpenMs ahead on failure.
int64_t g_reopen_at = -1;  // >= 0: the port is closed until then
// A port that did not come back when it was due (its folder gone, say) no
// longer holds off --idle-exit: the pad must not outlive its test.
bool g_reopen_failed = false;

// A hang-up first waits for the engine to read what the pad sent: closing
// a pseudo-terminal's master throws away what its slave has not read.
// Meanwhile the engine's own writes are held back, so that none of them
// gets through between the pad's answer and the hang-up.
struct PendingHangUp {
  // The hang-up has started and the port is still open while the engine catches up.
  bool active = false;
  // How long the port stays closed once ContinueHangUp closes it.
  long ms = 0;
  // Start of the wait; the 200 ms settle time and the 3000 ms cap are counted from here.
  int64_t since = 0;
  // Set once Unread has shown bytes waiting, so a later 0 means the engine really read them.
  bool seen_unread = false;
};
PendingHangUp g_hangup;
constexpr int64_t kHangUpSettleMs = 200;    // nothing seen unread this long: read
constexpr int64_t kHangUpMaxWaitMs = 3000;  // the engine may never read
constexpr int64_t kHangUpPollMs = 2;

// Removes the links with the port, schedules the reopen, and clears g_reopen_failed, so that
// Pending holds off idle exit again until the reopen is due.
void ClosePort(long ms, int64_t now, const std::string& remark) {
  g_port.CloseAndUnlink();
  g_reopen_at = now + ms;
  g_reopen_failed = false;
  Note("hang-up: port closed for " + std::to_string(ms) + " ms" + remark);
}

// Does nothing when the port is closed or a hang-up is already in progress. In that case a second
// request, and its MS, is dropped.
void HangUp(long ms, int64_t now) {
  if (!g_port.IsOpen() || g_hangup.active) return;
  g_port.StopEngineOutput();
  g_hangup = {true, ms, now, false};
}

// Called from every loop round. Example: if the answer is unread at 0 ms and read by 50 ms, the
// port closes at 50 ms. If Unread never shows bytes, it closes after 200 ms of zeros. If bytes
// stay unread, it closes at 3000 ms with the "bytes left unread" remark.
void ContinueHangUp(int64_t now) {
  if (!g_hangup.active) return;
  int unread = g_port.Unread();
  if (unread > 0) g_hangup.seen_unread = true;
  bool taken = unread == 0 && (g_hangup.seen_unread || now - g_hangup.since >= kHangUpSettleMs);
  if (!taken && now - g_hangup.since < kHangUpMaxWaitMs) return;
  g_hangup.active = false;
  ClosePort(g_hangup.ms, now, taken ? "" : " (bytes left unread)");
}

// ---------------------------------------------------------------------------
// Frames out.

struct Header {
  int type = 0;
  std::string id = "000000";
};

// Reads payload[1] and the six bytes after it. OnFrame calls it only once the payload is at least
// kHeaderSize long.
Header HeaderOf(const std::string& payload) {
  Header h;
  h.type = static_cast<unsigned char>(payload[1]);
  h.id = payload.substr(2, 6);
  return h;
}

void SendFrame(int path, const Header& h, const std::string& body, const char* what, const std::string& details,
               const FrameMods* mods = nullptr) {
  // With mods, the step's path replaces the path argument entirely. Type and id are replaced only
  // when set: type >= 0, or id non-empty.
  Header use = h;
  Faults faults;
  if (mods) {
    path = mods->path;
    if (mods->type >= 0) use.type = mods->type;
    if (!mods->id.empty()) use.id = mods->id;
    faults = mods->faults;
  }
  std::string payload;
  payload.push_back(static_cast<char>(path));
  payload.push_back(static_cast<char>(use.type));
  payload += use.id;
  payload += body;
  // pad= only lengthens the payload with '0' bytes. A payload already at or above N is sent
  // unchanged.
  if (mods && mods->pad_to > 0 && payload.size() < static_cast<size_t>(mods->pad_to))
    payload.resize(static_cast<size_t>(mods->pad_to), '0');
  std::string frame = BuildFrame(payload, faults);
  // The log line is built from the frame as it goes on the wire, including any faults requested by
  // etx=, lrc= or len=.
  std::string line = "tx " + ToHex(frame) + " path=" + Byte2(path) + " type=" + Byte2(use.type) +
                     " id=" + Printable(use.id) + " " + what;
  if (!details.empty()) line += " " + details;
  if (mods && !mods->text.empty()) line += " [" + mods->text + "]";
  // Counted as activity even when the port is closed, so a send attempt still postpones idle exit.
  g_last_activity = NowMs();
  // With the port closed, the frame is not logged as tx, only noted as not sent. Script steps go
  // on regardless.
  if (!g_port.IsOpen()) {
    Note(std::string("not sent (port closed): ") + what);
    return;
  }
  LogLine(line);
  Event("sent %s, %zu bytes", what, frame.size());
  if (!g_port.Write(frame)) Note(std::string("write failed: ") + what + ": " + std::strerror(errno));
}

// {"998", "x"} gives "fields=998|x"; an empty vector gives just "fields=".
std::string FieldsText(const std::vector<std::string>& fields) {
  std::string out = "fields=";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back('|');
    out += Printable(fields[i]);
  }
  return out;
}

// FS goes between fields only, with none trailing. An empty vector gives an empty body.
std::string JoinFs(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(kFs);
    out += fields[i];
  }
  return out;
}

// kAck with code "00" and text "approved" gives 06 FS "00" FS "approved". An empty text still ends
// in FS, as NAK answers need.
std::string AckBody(unsigned char lead, const std::string& code, const std::string& text) {
  std::string body(1, static_cast<char>(lead));
  body.push_back(kFs);
  body += code;
  body.push_back(kFs);
  body += text;
  return body;
}

// ---------------------------------------------------------------------------
// The transaction.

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

// The current or last transaction. It is reset whole by StartTransaction, which also clears the
// 998 and 994 counters.
Txn g_txn;
// Requests taken so far; it also numbers the transactions. A request refused under
// --max-transactions does not count.
long g_requests = 0;

// Transaction n uses line n-1 (0-based), and any n past the end uses the last line: with 3 lines,
// n = 5 gives index 2. lines is never empty, because ParseOptions adds "ack 00" when no script is
// given.
const Line& LineFor(long n) {
  size_t i = static_cast<size_t>(n < 1 ? 1 : n) - 1;
  return g_opt.lines[i < g_opt.lines.size() ? i : g_opt.lines.size() - 1];
}

// True while something is due to happen without new input: a reopen not yet failed, a hang-up in
// progress, or a running, waiting or timed step. It holds off both --idle-exit and the linger
// exit.
bool Pending() {
  return (g_reopen_at >= 0 && !g_reopen_failed) || g_hangup.active || g_txn.state == Txn::kRun ||
         g_txn.state == Txn::kWaitReply || g_txn.state == Txn::kTimer;
}

void StartTransaction(const Header& h, const std::vector<std::string>& fields) {
  // A request past the limit is logged and noted but neither counted nor started. A transaction
  // still running is left to go on.
  if (g_opt.max_transactions > 0 && g_requests >= g_opt.max_transactions) {
    Note("transaction request past --max-transactions: not answered");
    return;
  }
  // A new request during a running, waiting or timed transaction replaces it. Its remaining steps
  // and any host reply wait are dropped.
  if (g_txn.state == Txn::kRun || g_txn.state == Txn::kWaitReply || g_txn.state == Txn::kTimer)
    Note("transaction " + std::to_string(g_txn.number) + " abandoned");
  // Resetting the whole Txn also resets count998, count994 and waiting, so the new line's
  // instruction answers start from their first entry.
  g_txn = Txn();
  g_txn.number = ++g_requests;
  g_txn.line = &LineFor(g_txn.number);
  g_txn.header = h;
  g_txn.request = fields;
  g_txn.state = Txn::kRun;
  Note("transaction " + std::to_string(g_txn.number) + ": " + g_txn.line->text);
}

// Runs the transaction's steps as far as they go without waiting.
void Advance(int64_t now) {
  // Steps run back to back in one call. The loop returns only at a host step, a wait, a hang-up,
  // the end of the line, or a timer that is not yet due.
  for (;;) {
    switch (g_txn.state) {
      case Txn::kNone:
      case Txn::kDone: return;
      case Txn::kWaitReply:
        if (now < g_txn.until) return;
        // Once the reply timeout passes, the remaining steps of the line are dropped; the
        // transaction does not resume.
        Note("no host reply within --reply-timeout: transaction " + std::to_string(g_txn.number) + " stops");
        g_txn.state = Txn::kDone;
        return;
      case Txn::kTimer:
        // A hang-up holds the line until the port is back.
        if (now < g_txn.until || g_hangup.active || g_reopen_at >= 0) return;
        g_txn.state = Txn::kRun;
        break;
      case Txn::kRun: {
        const std::vector<Step>& steps = g_txn.line->steps;
        if (g_txn.next >= steps.size()) {
          g_txn.state = Txn::kDone;
          return;
        }
        const Step& s = steps[g_txn.next++];
        const Header& h = g_txn.header;
        switch (s.op) {
          case Op::kHost:
            // The wait for a reply starts even if the port is closed and nothing was sent. The
            // step then ends through the reply timeout.
            SendFrame(kDefaultPath, h, s.body, "host", "len=" + std::to_string(s.body.size()), &s.mods);
            g_txn.state = Txn::kWaitReply;
            g_txn.waiting = &s;
            // With the 60 s default, a host step sent at t ms times out at t + 60000 ms.
            g_txn.until = now + g_opt.reply_timeout_ms;
            return;
          case Op::kSend:
            SendFrame(kDefaultPath, h, s.body, "frame", "len=" + std::to_string(s.body.size()), &s.mods);
            break;
          case Op::kAck:
          case Op::kNak: {
            bool ack = s.op == Op::kAck;
            SendFrame(kDefaultPath, h, AckBody(ack ? kAck : kNak, s.code, s.text), ack ? "ack" : "nak",
                      "code=" + Printable(s.code) + " text=" + Printable(s.text), &s.mods);
            break;
          }
          case Op::kWait:
            g_txn.state = Txn::kTimer;
            g_txn.until = now + s.ms;
            return;
          case Op::kBytes:
            // Written raw: not framed, with no mods applied. Logged as tx-raw only when the port
            // is open.
            g_last_activity = now;
            if (!g_port.IsOpen()) {
              Note("not sent (port closed): bytes");
              break;
            }
            LogLine("tx-raw " + ToHex(s.body));
            if (!g_port.Write(s.body)) Note(std::string("write failed: bytes: ") + std::strerror(errno));
            break;
          case Op::kHangup:
            // HangUp is ignored if the port is already closed or a hang-up is pending. The line
            // then resumes once any reopen has finished.
            HangUp(s.ms, now);
            g_txn.state = Txn::kTimer;
            g_txn.until = now;
            return;
        }
        break;
      }
    }
  }
}

// Any path-06 frame counts as the reply while a host step waits; its type and id are not compared.
void OnHostReply(const std::string& body) {
  if (g_txn.state != Txn::kWaitReply) {
    Note("host reply not awaited: dropped");
    return;
  }
  const Step& s = *g_txn.waiting;
  // Without expect, any body is accepted. With expect, a mismatch is only noted and recorded for
  // the exit status; the line goes on either way.
  if (s.check) {
    if (body == s.expect) {
      Note("host reply as expected");
    } else {
      g_check_failed = true;
      Note("host reply differs: want " + ToHex(s.expect) + ", got " + ToHex(body));
    }
  }
  // Back to running. The next loop round's Advance sends the following steps.
  g_txn.state = Txn::kRun;
  g_txn.waiting = nullptr;
}

// An empty field counts as missing: Field({"a", ""}, 1, "x") returns "x", and so does any index
// past the end.
std::string Field(const std::vector<std::string>& f, size_t i, const std::string& fallback) {
  return i < f.size() && !f[i].empty() ? f[i] : fallback;
}

// Trims only spaces, not tabs. "  ab " gives "ab"; an all-space string gives "".
std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<std::string> Fields998(const std::vector<std::string>& req) {
  char trace[24], when[64], ref[64], mmdd[32];
  // The trace is the transaction number modulo 1000000, six digits with zeros: transaction 7 gives
  // "000007", 1234567 gives "234567".
  std::snprintf(trace, sizeof trace, "%06ld", g_txn.number % 1000000);
  time_t t = time(nullptr);
  tm lt{};
  localtime_r(&t, &lt);
  // Local time as MMDDhhmmss. ref follows as hhmmss followed by the trace.
  std::snprintf(when, sizeof when, "%02d%02d%02d%02d%02d", lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  std::snprintf(ref, sizeof ref, "%02d%02d%02d%s", lt.tm_hour, lt.tm_min, lt.tm_sec, trace);
  std::snprintf(mmdd, sizeof mmdd, "%02d%02d", lt.tm_mon + 1, lt.tm_mday);
  // Amount and name come from the transaction request, at 0-based indexes 4 and 5. A 998 that
  // arrives before any request, or with those fields empty, gets these defaults.
  std::string amount = Field(g_txn.request, 4, "000000000000");
  std::string name = Trimmed(Field(g_txn.request, 5, ""));
  if (name.empty()) name = "消费";
  // Entry i holds field i+1; any entry not set below stays empty, which leaves two FS in a row in
  // the body.
  std::vector<std::string> f(k998Fields);
  f[0] = std::string(1, static_cast<char>(kAck));
  // Merchant, terminal and merchant name come from the 998 request itself (indexes 1 to 3), with
  // fixed defaults.
  f[1] = Field(req, 1, "123456789012345");
  f[2] = Field(req, 2, "12345678");
  f[3] = Field(req, 3, "模拟商户");
  f[5] = "08880000";          // acquirer
  f[6] = "08890000";          // issuer
  f[8] = "1234567890123456";  // card number
  f[10] = name;
  f[11] = "2812";    // expiry
  f[12] = "000001";  // batch
  f[13] = trace;
  f[14] = when;
  f[15] = "123456";  // authorisation
  f[16] = ref;
  f[17] = amount;
  f[21] = "QRN";
  f[22] = "1122334455667788";  // TC
  f[23] = "0000000000";        // TVR
  f[24] = "E800";              // TSI
  f[25] = "A000000999010101";  // AID
  f[26] = "0001";              // ATC
  f[27] = "DEBIT";
  f[31] = "0";
  f[32] = "0";
  f[38] = mmdd;        // settlement date
  f[39] = "12345678";  // unpredictable number
  f[40] = "7C00";      // AIP
  f[41] = "E0E1C8";    // terminal capabilities
  f[42] = "07010103A0A802010A010000000000";
  f[43] = "001";
  f[44] = "420300";
  f[45] = amount;
  f[46] = "000000000000";
  f[47] = "000000000000";
  f[53] = "000000000000";
  // f998 items from the script go in last, so they override both request-derived and fixed values.
  // Item N writes entry N-1.
  for (const auto& [n, value] : g_txn.line->fields998) f[static_cast<size_t>(n - 1)] = value;
  return f;
}

void Answer998(const Header& h, const std::vector<std::string>& req, int64_t now) {
  const Line& line = g_txn.line ? *g_txn.line : LineFor(1);
  if (!g_txn.line) g_txn.line = &line;
  // The counter goes up before Pick, so the first 998 of a transaction asks for answer 1, the
  // second for answer 2.
  Answer a = Line::Pick(line.answers998, ++g_txn.count998);
  if (a.kind == Answer::kSilent) {
    Note("998 not answered (script)");
  } else if (a.kind == Answer::kNak) {
    SendFrame(kDefaultPath, h, AckBody(kNak, a.code, ""), "998-nak", "code=" + Printable(a.code));
  } else {
    std::vector<std::string> f = Fields998(req);
    // "998 N" keeps fields 1..N. A larger N adds empty fields up to N.
    if (a.has_count) f.resize(static_cast<size_t>(a.count));
    // The answer copies type and id from this 998 frame, not from the transaction request.
    SendFrame(kDefaultPath, h, JoinFs(f), "998-answer", "count=" + std::to_string(f.size()) + " " + FieldsText(f));
  }
  // +hangup starts after the answer, or after a silent or NAK choice, has been dealt with, so the
  // answer is queued before the port holds back the engine.
  if (a.hangup_ms >= 0) HangUp(a.hangup_ms, now);
}

void Answer994(const Header& h, int64_t now) {
  const Line& line = g_txn.line ? *g_txn.line : LineFor(1);
  if (!g_txn.line) g_txn.line = &line;
  Answer a = Line::Pick(line.answers994, ++g_txn.count994);
  if (a.kind == Answer::kSilent) {
    Note("994 not answered (script)");
  } else if (a.kind == Answer::kNak) {
    SendFrame(kDefaultPath, h, AckBody(kNak, a.code, ""), "994-nak", "code=" + Printable(a.code));
  } else {
    // Line count: an explicit N, else the number of line items, else 2. "994 3/1" gives count 3
    // with 1 line sent.
    long count = a.has_count ? a.count : line.slip_lines.empty() ? 2 : static_cast<long>(line.slip_lines.size());
    // Without /SENT, as many lines as counted are sent, and none for a count of 0 or less: "994
    // -1" sends the count -1 and no lines.
    long sent = a.sent >= 0 ? a.sent : (count > 0 ? count : 0);
    std::vector<std::string> f = {std::string(1, static_cast<char>(kAck)), std::to_string(count)};
    for (long i = 0; i < sent; ++i) {
      if (static_cast<size_t>(i) < line.slip_lines.size()) {
        f.push_back(line.slip_lines[static_cast<size_t>(i)]);
      } else {
        char text[64];
        // Lines past the script's line items are made from a fixed pattern with the 1-based line
        // number.
        std::snprintf(text, sizeof text, "签购单第%ld行", i + 1);
        f.push_back(text);
      }
    }
    SendFrame(kDefaultPath, h, JoinFs(f), "994-answer",
              "count=" + std::to_string(count) + " lines=" + std::to_string(sent) + " " + FieldsText(f));
  }
  if (a.hangup_ms >= 0) HangUp(a.hangup_ms, now);
}

// Every frame is logged before it is acted on, whatever state the transaction is in.
void OnFrame(const std::string& wire, const std::string& payload, int64_t now) {
  std::string hex = ToHex(wire);
  // A payload shorter than the header cannot give a path, type and id, so it is logged as "short"
  // and dropped.
  if (payload.size() < kHeaderSize) {
    LogLine("rx " + hex + " short len=" + std::to_string(payload.size()));
    Note("frame without a full header dropped");
    return;
  }
  int path = static_cast<unsigned char>(payload[0]);
  Header h = HeaderOf(payload);
  std::string body = payload.substr(kHeaderSize);
  std::string head = "rx " + hex + " path=" + Byte2(path) + " type=" + Byte2(h.type) + " id=" + Printable(h.id) + " ";
  Event("received path %02x, %zu bytes", path, wire.size());
  if (path == 0x01) {
    LogLine(head + "link-test " + FieldsText(FsFields(body)));
    if (g_opt.link_test == LinkTest::kAck) {
      SendFrame(0x02, h, std::string(1, static_cast<char>(kAck)), "link-ack", "");
      // Static, so only the first link test of the whole run hangs up. This holds across reopened
      // ports and transactions.
      static bool hung_up = false;
      if (g_opt.link_test_hangup_ms >= 0 && !hung_up) {
        hung_up = true;
        // The hang-up follows the link-ack, so the engine reads the ack before its writes are held
        // back.
        HangUp(g_opt.link_test_hangup_ms, NowMs());
      }
    } else if (g_opt.link_test == LinkTest::kNak)
      SendFrame(0x02, h, std::string(1, static_cast<char>(kNak)), "link-nak", "");
    else
      Note("link test not answered (--link-test silent)");
    return;
  }
  if (path == 0x03) {
    std::vector<std::string> fields = FsFields(body);
    // The first FS field decides: 998, 994 and 991 are completion instructions, and anything else
    // is a new transaction request.
    const std::string& what = fields[0];
    if (what == "998" || what == "994" || what == "991") {
      LogLine(head + what + " " + FieldsText(fields));
      // A 991 is logged only and gets no answer.
      if (what == "998")
        Answer998(h, fields, now);
      else if (what == "994")
        Answer994(h, now);
      return;
    }
    LogLine(head + "request " + FieldsText(fields));
    StartTransaction(h, fields);
    return;
  }
  if (path == 0x06) {
    LogLine(head + "host-reply len=" + std::to_string(body.size()));
    OnHostReply(body);
    return;
  }
  // Paths other than 01, 03 and 06 are logged with their body length and otherwise ignored.
  LogLine(head + "other len=" + std::to_string(body.size()));
}

void OnReaderItem(const FrameReader::Item& item, int64_t now) {
  using Kind = FrameReader::Kind;
  // Good frames and noise return early. Every bad-frame kind falls through to one shared standard
  // error event.
  switch (item.kind) {
    case Kind::kFrame: OnFrame(item.wire, item.payload, now); return;
    case Kind::kNoise: LogLine("rx-noise " + ToHex(item.wire)); return;
    case Kind::kBadLength: LogLine("rx-bad " + ToHex(item.wire) + " length above 4096"); break;
    case Kind::kNoEtx: LogLine("rx-bad " + ToHex(item.wire) + " no ETX"); break;
    case Kind::kBadLrc: LogLine("rx-bad " + ToHex(item.wire) + " bad LRC"); break;
    case Kind::kCutShort: LogLine("rx-bad " + ToHex(item.wire) + " cut short"); break;
  }
  Event("bad frame dropped, %zu bytes", item.wire.size());
}

// ---------------------------------------------------------------------------
// Options and the loop.

bool ReadScriptFile(const std::string& path, std::vector<std::string>* lines) {
  // Script lines are appended to texts in command-line order, so --script and --do lines keep the
  // order they were given in.
  std::ifstream in(path);
  if (!in) return false;
  std::string text;
  while (std::getline(in, text)) {
    // Strips a trailing CR, so files with CRLF line ends parse the same as LF files.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t first = text.find_first_not_of(" \t");
    // A line of only spaces and tabs, or whose first non-blank character is '#', is skipped.
    if (first == std::string::npos || text[first] == '#') continue;
    lines->push_back(text);
  }
  return true;
}

int Usage(const std::string& why) {
  // Every command-line and script error comes through here and ends the program with status 2.
  std::fprintf(stderr, "pinpadsim: %s\nTry 'pinpadsim --help'.\n", why.c_str());
  return 2;
}

// 0 when the options are good, else the exit status to leave with.
int ParseOptions(int argc, char** argv, bool* help) {
  // Script texts are gathered first and parsed only after all options are read, so --do and
  // --script may come in any order.
  std::vector<std::string> texts;
  simcommon::ArgWalker args(argc, argv);
  while (args.Next()) {
    const std::string arg = args.name();
    const bool has_value = args.has_value();
    auto need = [&]() -> const char* { return args.Value(); };
    const char* v = nullptr;
    long n = 0;
    // --help returns at once; arguments after it are not checked.
    if (arg == "--help" || arg == "-h") {
      *help = true;
      return 0;
    } else if (arg == "--quiet") {
      if (has_value) return Usage("--quiet takes no value");
      g_opt.quiet = true;
    } else if (!(v = need())) {
      return Usage(arg.rfind("--", 0) == 0 ? "missing value for " + arg : "unknown argument " + arg);
    } else if (arg == "--link") {
      if (*v == '\0') return Usage("empty --link");
      g_opt.links.push_back(v);
    } else if (arg == "--device") {
      if (*v == '\0') return Usage("empty --device");
      g_opt.device = v;
    } else if (arg == "--baud") {
      // Both the range and the exact text must pass. "09600" is in range but fails the list
      // lookup, because the list compares the text as written.
      if (!ParseDecimal(v, 1, 115200, &g_opt.baud) ||
          std::string(",1200,2400,4800,9600,19200,38400,57600,115200,").find("," + std::string(v) + ",") ==
              std::string::npos)
        return Usage("bad --baud (1200 2400 4800 9600 19200 38400 57600 115200)");
    } else if (arg == "--parity") {
      g_opt.parity = v;
      if (g_opt.parity != "none" && g_opt.parity != "odd" && g_opt.parity != "even")
        return Usage("bad --parity (none, odd or even)");
    } else if (arg == "--port-file") {
      g_opt.port_file = v;
    } else if (arg == "--script") {
      if (!ReadScriptFile(v, &texts)) return Usage(std::string("cannot read script ") + v);
    } else if (arg == "--do") {
      texts.push_back(v);
    } else if (arg == "--log") {
      g_opt.log_file = v;
    } else if (arg == "--link-test") {
      std::string a = v;
      // "ack+hangup" takes kDefaultHangupMs, and "ack+hangup:500" takes 500 ms. Any other suffix,
      // such as "ack+hangupX", is rejected.
      if (a.rfind("ack+hangup", 0) == 0) {
        g_opt.link_test = LinkTest::kAck;
        g_opt.link_test_hangup_ms = kDefaultHangupMs;
        std::string ms = a.substr(std::string("ack+hangup").size());
        if (!ms.empty() && (ms[0] != ':' || !ParseDecimal(ms.substr(1).c_str(), 0, 600000, &n))) {
          return Usage("bad --link-test (ack+hangup[:MS])");
        }
        if (!ms.empty()) g_opt.link_test_hangup_ms = n;
      } else if (a == "ack")
        g_opt.link_test = LinkTest::kAck;
      else if (a == "nak")
        g_opt.link_test = LinkTest::kNak;
      else if (a == "silent")
        g_opt.link_test = LinkTest::kSilent;
      else
        return Usage("bad --link-test (ack, nak or silent)");
    } else if (arg == "--reply-timeout") {
      if (!ParseSeconds(v, 0.001, &g_opt.reply_timeout_ms)) return Usage("bad --reply-timeout");
    } else if (arg == "--byte-timeout") {
      // --byte-timeout is whole milliseconds from 1 to 600000. The other time options take seconds
      // through ParseSeconds.
      if (!ParseDecimal(v, 1, 600000, &n)) return Usage("bad --byte-timeout");
      g_opt.byte_timeout_ms = n;
    } else if (arg == "--idle-exit") {
      if (!ParseSeconds(v, 0.001, &g_opt.idle_exit_ms)) return Usage("bad --idle-exit");
    } else if (arg == "--max-transactions") {
      if (!ParseDecimal(v, 1, 1000000, &g_opt.max_transactions)) return Usage("bad --max-transactions");
    } else if (arg == "--linger") {
      // --linger is given a lower bound of 0, where the two timeouts are given 0.001.
      if (!ParseSeconds(v, 0, &g_opt.linger_ms)) return Usage("bad --linger");
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // Cross-option checks run after the loop, so option order does not matter. The baud check
  // compares against the default, so an explicit "--baud 9600" without --device passes.
  if (!g_opt.device.empty() && !g_opt.links.empty()) return Usage("--link goes with the pseudo-terminal, not --device");
  if (g_opt.device.empty() && (g_opt.baud != 9600 || g_opt.parity != "none"))
    return Usage("--baud and --parity go with --device");
  // Without any script, every transaction is answered with a plain ACK with code 00.
  if (texts.empty()) texts.push_back("ack 00");
  for (size_t i = 0; i < texts.size(); ++i) {
    Line line;
    std::string error;
    if (!ParseLine(texts[i], &line, &error))
      return Usage("script line " + std::to_string(i + 1) + " \"" + texts[i] + "\": " + error);
    g_opt.lines.push_back(std::move(line));
  }
  return 0;
}

int Run() {
  std::string error;
  // On failure, RemoveLinks clears any links made before the error, and the status is 1.
  if (!g_port.Open(&error)) {
    std::fprintf(stderr, "pinpadsim: %s\n", error.c_str());
    g_port.RemoveLinks();
    return 1;
  }
  Note("port " + g_port.path() + " ready");

  sigset_t blocked, during_poll;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  // SIGTERM and SIGINT stay blocked except inside ppoll. A stop signal can therefore arrive only
  // while waiting, and the g_stop check right after ppoll sees it without a race.
  sigprocmask(SIG_BLOCK, &blocked, &during_poll);
  sigdelset(&during_poll, SIGTERM);
  sigdelset(&during_poll, SIGINT);

  // The byte timeout governs partial frames. Its deadline is added to the wake-up time, and an
  // unfinished frame counts as pending.
  FrameReader reader(g_opt.byte_timeout_ms);
  std::vector<FrameReader::Item> items;
  g_last_activity = NowMs();
  const char* why = "signal";
  while (!g_stop) {
    int64_t now = NowMs();
    // A hang-up is checked first, so a port it closes this round is not polled or read.
    ContinueHangUp(now);
    if (g_reopen_at >= 0 && now >= g_reopen_at) {
      // Bytes of a partial frame from the old port are discarded before the new port is read.
      reader.Reset();
      bool taken = false;
      if (g_port.Reopen(&error, &taken)) {
        g_reopen_at = -1;
        g_reopen_failed = false;
        Note("port " + g_port.path() + " back");
      } else if (taken) {
        Note("port not back: " + error);
        why = "links taken";
        break;
      } else {
        Note("port not back: " + error);
        // A failed reopen is retried every second. Meanwhile g_reopen_failed lets --idle-exit end
        // the run.
        g_reopen_at = now + kRetryOpenMs;
        g_reopen_failed = true;
      }
    }
    // Runs after the reopen, so a line held by a hang-up resumes in the same round as the port
    // comes back.
    Advance(now);
    bool pending = Pending() || reader.Deadline() >= 0;
    if (!pending && g_opt.idle_exit_ms > 0 && now - g_last_activity >= g_opt.idle_exit_ms) {
      why = "idle";
      break;
    }
    bool all_done = g_opt.max_transactions > 0 && g_requests >= g_opt.max_transactions;
    // With --max-transactions 2, once the second request's line has finished and nothing has been
    // read or sent for linger_ms (3000 ms by default), the run ends.
    if (all_done && !pending && now - g_last_activity >= g_opt.linger_ms) {
      why = "all transactions done";
      break;
    }

    // Wakes at least once a minute even with nothing due.
    int64_t deadline = now + 60000;
    auto earlier = [&](int64_t t) {
      if (t >= 0 && t < deadline) deadline = t;
    };
    earlier(reader.Deadline());
    earlier(g_reopen_at);
    if (g_hangup.active) earlier(now + kHangUpPollMs);
    // A timer that waits for the port to come back wakes with the port.
    bool port_down = g_hangup.active || g_reopen_at >= 0;
    // A timer held by a hang-up is no wake source; the reopen time in g_reopen_at is.
    if (g_txn.state == Txn::kWaitReply || (g_txn.state == Txn::kTimer && !port_down)) earlier(g_txn.until);
    if (g_txn.state == Txn::kRun) earlier(now);
    if (!pending && g_opt.idle_exit_ms > 0) earlier(g_last_activity + g_opt.idle_exit_ms);
    if (all_done && !pending) earlier(g_last_activity + g_opt.linger_ms);
    int64_t wait = deadline > now ? deadline - now : 0;
    // Splits the wait for ppoll: 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1000000};
    pollfd p{g_port.fd(), POLLIN, 0};
    // With the port closed, ppoll watches no descriptors and only sleeps until the deadline or a
    // signal.
    int n = ppoll(&p, g_port.IsOpen() ? 1 : 0, &ts, &during_poll);
    // EINTR from a stop signal is expected; the g_stop check below ends the loop.
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "pinpadsim: poll failed: %s\n", std::strerror(errno));
      break;
    }
    if (g_stop) break;
    now = NowMs();
    items.clear();
    // Partial frames whose byte timeout has passed are reported before any newly read bytes,
    // keeping the items in time order.
    reader.Expire(now, &items);
    if (n > 0 && g_port.IsOpen()) {
      char buf[kReadChunk];
      for (int k = 0; k < kReadsPerRound; ++k) {
        ssize_t r = read(g_port.fd(), buf, sizeof buf);
        if (r > 0) {
          g_last_activity = now;
          reader.Feed(std::string_view(buf, static_cast<size_t>(r)), now, &items);
          continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // A terminal set to return at once reads 0 when it holds nothing;
        // with a hang-up reported as well, the line is gone.
        if (r == 0 && !(p.revents & (POLLHUP | POLLERR))) break;
        // The line is gone (a device unplugged): try it again shortly.
        Note(std::string("read failed: ") + (r == 0 ? "line hung up" : std::strerror(errno)));
        // A pending hang-up is dropped, because the port closes right here for kRetryOpenMs with
        // no reads left to wait for.
        g_hangup.active = false;
        ClosePort(kRetryOpenMs, now, " (line lost)");
        break;
      }
    }
    // Items are handled only after the reads, all with the same time.
    for (const FrameReader::Item& item : items) OnReaderItem(item, now);
  }
  // Only links still pointing at this pad's device are removed; ones another pad took over stay.
  g_port.RemoveLinks();
  g_port.Close();
  Note(std::string("exiting (") + why + "), " + std::to_string(g_requests) + " transactions");
  // The status depends only on g_check_failed, whatever ended the loop.
  return g_check_failed ? 3 : 0;
}

}  // namespace
}  // namespace pinpadsim

int main(int argc, char** argv) {
  using namespace pinpadsim;
  bool help = false;
  // --help wins over any error, because ParseOptions stops and returns 0 as soon as it sees it.
  int status = ParseOptions(argc, argv, &help);
  if (help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (status != 0) return status;

  // Handlers are installed only once the command line is known to be good.
  simcommon::InstallStopSignals();

  if (!g_opt.log_file.empty()) {
    // The log is opened for appending before Run, so the "port ready" note and every frame reach
    // it. Earlier runs' lines are kept.
    g_log = std::fopen(g_opt.log_file.c_str(), "ab");
    if (!g_log) {
      std::fprintf(stderr, "pinpadsim: cannot open log %s: %s\n", g_opt.log_file.c_str(), std::strerror(errno));
      return 1;
    }
  }
  status = Run();
  if (g_log) std::fclose(g_log);
  return status;
}
