/*
 * Parses pinpadsim's command line into Options. Each Option pairs an option name with a lambda
 * that stores its value and returns an error text, which is empty on success. The tool's own
 * options come first, then the base options and ScriptLines' script options are added to the same
 * list. ReadCommandLine then runs a final check over options that depend on each other, and parses
 * the script lines into opt->lines.
 */
#include "options.h"

#include "command_line.h"
#include "script_lines.h"

namespace pinpadsim {
namespace {

using simcommon::Option;
using simcommon::ParseDecimal;

// The text passed to ReadCommandLine for --help. It spells out the frame layout, the script
// language, the log line forms and the exit statuses that the rest of the tool keeps. For example,
// the 998 field list here matches the indices Fields998 fills, and status 3 matches the
// check_failed exit in the main loop, so a change in behaviour belongs here too.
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
    "                         nocount (the answer ends before its count) |\n"
    "                         count:TEXT (TEXT as the count, lines as by\n"
    "                         default) | nak[:CODE] | silent. Default: the line\n"
    "                         items, else 2 lines\n"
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

// Repeatable.
Option LinkOption(std::vector<std::string>* links) {
  // An empty value is rejected; every other value is appended, which makes the option repeatable.
  return {"--link", false, [links](const char* v) {
            if (*v == '\0') return std::string("empty --link");
            links->push_back(v);
            return std::string();
          }};
}

Option BaudOption(long* baud) {
  return {"--baud", false, [baud](const char* v) {
            // Two checks: a number in 1..115200, then the exact text must be one of the listed
            // rates. Wrapping it in commas makes "960" miss inside ",9600," and "09600" miss
            // entirely.
            if (!ParseDecimal(v, 1, 115200, baud) ||
                std::string(",1200,2400,4800,9600,19200,38400,57600,115200,").find("," + std::string(v) + ",") ==
                    std::string::npos)
              return std::string("bad --baud (1200 2400 4800 9600 19200 38400 57600 115200)");
            return std::string();
          }};
}

Option ParityOption(std::string* parity) {
  return {"--parity", false, [parity](const char* v) {
            *parity = v;
            // Only these three exact words are accepted; case matters.
            if (*parity != "none" && *parity != "odd" && *parity != "even")
              return std::string("bad --parity (none, odd or even)");
            return std::string();
          }};
}

// ack, nak, silent, or ack+hangup[:MS].
Option LinkTestOption(Options* opt) {
  return {"--link-test", false, [opt](const char* v) {
            std::string a = v;
            // A prefix test: rfind from position 0 matches only at the start.
            if (a.rfind("ack+hangup", 0) == 0) {
              opt->link_test = LinkTest::kAck;
              // The default hang-up applies when no ":MS" follows.
              opt->link_test_hangup_ms = kDefaultHangupMs;
              std::string ms = a.substr(std::string("ack+hangup").size());
              long n = 0;
              // Anything after the prefix must be ':' and a number of 0..600000 ms.
              // "ack+hangup:250" gives 250, and "ack+hangupx" is an error.
              if (!ms.empty() && (ms[0] != ':' || !ParseDecimal(ms.substr(1).c_str(), 0, 600000, &n)))
                return std::string("bad --link-test (ack+hangup[:MS])");
              // n is used only when a suffix was given, so the default set above survives a bare
              // "ack+hangup".
              if (!ms.empty()) opt->link_test_hangup_ms = n;
            } else if (a == "ack") {
              opt->link_test = LinkTest::kAck;
            } else if (a == "nak") {
              opt->link_test = LinkTest::kNak;
            } else if (a == "silent") {
              opt->link_test = LinkTest::kSilent;
            } else {
              return std::string("bad --link-test (ack, nak or silent)");
            }
            return std::string();
          }};
}

}  // namespace

int ParseOptions(int argc, char** argv, const simcommon::Console& console, Options* opt) {
  using namespace simcommon;
  // Each entry writes straight into opt, so values are in place before the final check below reads
  // them.
  std::vector<Option> options = {
      LinkOption(&opt->links),
      NonEmptyOption("--device", &opt->device),
      BaudOption(&opt->baud),
      ParityOption(&opt->parity),
      TextOption("--log", &opt->log_file),
      LinkTestOption(opt),
      SecondsOption("--reply-timeout", 0.001, &opt->reply_timeout_ms),
      DecimalOption("--byte-timeout", 1, 600000, &opt->byte_timeout_ms),
      DecimalOption("--max-transactions", 1, 1000000, &opt->max_transactions),
      SecondsOption("--linger", 0, &opt->linger_ms),
  };
  AddBaseOptions(opt, 0.001, &options);
  ScriptLines script;
  // Adds the script-line options to the same list, so they are parsed in the same pass and
  // collected in script.
  script.AddOptions(&options);
  // The check runs with all options stored, for rules that need several options together.
  return ReadCommandLine(argc, argv, options, kHelp, console, [opt, &script] {
    // Links name the pseudo-terminal the pad creates, so they cannot go with a real device.
    if (!opt->device.empty() && !opt->links.empty())
      return std::string("--link goes with the pseudo-terminal, not --device");
    // Compares against the defaults, so "--baud 9600" or "--parity none" alone go unnoticed, while
    // "--baud 19200" without --device is an error.
    if (opt->device.empty() && (opt->baud != 9600 || opt->parity != "none"))
      return std::string("--baud and --parity go with --device");
    // "ack 00" is the line used when no script was given.
    return script.Parse("ack 00", ParseLine, &opt->lines);
  });
}

}  // namespace pinpadsim
