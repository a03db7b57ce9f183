/*
 * Builds the option table, where each flag is tied to an Options field and an allowed range, then
 * adds the shared base options and the script options (--script, --do). Everything goes to
 * ReadCommandLine together with kHelp and a checking lambda. The lambda rejects TLS options given
 * without --tls, and --tls given without both cert and key. It then parses the gathered script
 * lines into opt->lines through ParseLine. The default line is "echo".
 */
#include "options.h"

#include <limits>

#include "command_line.h"
#include "script_lines.h"

namespace hostsim {
namespace {

// Help text shown for --help. It describes the frame format, every option, and the script syntax
// that ParseLine and ParseAction in script.cpp accept. The action limits it gives must stay in
// step with the checks there: big and badlen TOTAL 2..65537, and at most 65535 reply-body bytes.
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
    "  renegotiate            under --tls, ask the client for a new handshake\n"
    "                         and go on once it is done (a client that\n"
    "                         refuses it gets the connection closed)\n"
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

}  // namespace

int ParseOptions(int argc, char** argv, const simcommon::Console& console, Options* opt) {
  using namespace simcommon;
  // Ranges are enforced at parse time. --port allows 0, which Listen passes to bind so the kernel
  // picks a free port. --max-connections starts at 1, so its default of 0 stays meaning no limit,
  // as Serve only acts on a positive value. --read-timeout runs from 1 ms to 86400000 ms, one day.
  std::vector<Option> options = {
      FlagOption("--tls", &opt->tls),
      DecimalOption("--port", 0, 65535, &opt->port),
      TextOption("--cert", &opt->cert),
      TextOption("--key", &opt->key),
      TextOption("--ca", &opt->ca),
      TextOption("--log", &opt->log_file),
      TextOption("--count-file", &opt->count_file),
      DecimalOption("--max-connections", 1, 1000000, &opt->max_connections),
      DecimalOption("--read-timeout", 1, 86400000, &opt->read_timeout_ms),
  };
  // --idle-exit takes any positive number of seconds.
  AddBaseOptions(opt, std::numeric_limits<double>::denorm_min(), &options);
  // Collects the --script and --do lines. They are parsed in the lambda, not as they are read, so
  // each line is checked by the same ParseLine.
  ScriptLines script;
  script.AddOptions(&options);
  return ReadCommandLine(argc, argv, options, kHelp, console, [opt, &script] {
    // --tls needs both files, while --ca stays optional under TLS.
    if (opt->tls && (opt->cert.empty() || opt->key.empty())) return std::string("--tls needs --cert and --key");
    // Certificate options without --tls are refused rather than ignored.
    if (!opt->tls && (!opt->cert.empty() || !opt->key.empty() || !opt->ca.empty()))
      return std::string("--cert, --key and --ca go with --tls");
    // The last check to run: script errors are reported only once the option combination is valid.
    return script.Parse("echo", ParseLine, &opt->lines);
  });
}

}  // namespace hostsim
