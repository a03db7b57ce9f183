// vekcheck: checks a till before the shop opens. Reads the till's files,
// link-tests the PIN pad and connects to the hosts; sends no transaction
// and writes no file (but the --html page asked for).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "platform/files.h"

namespace {

// Printed by --help; the limits it states for --connect-ms match ParseOptions.
const char kHelp[] =
    "Usage: vekcheck [OPTION]...\n"
    "Checks a till's payment kit before the shop opens, in its folder: the\n"
    "configuration files, the kit's files, the PIN pad, the hosts, the clock,\n"
    "free space and the sign-on and settlement dates. One line per check:\n"
    "OK, WARN or FAIL, what was found and what to do; then a summary.\n"
    "Safe while the shop is open: no transaction is sent, no file is written\n"
    "(but the --html page), a port another program holds is left alone.\n"
    "\n"
    "  --dir DIR        the till's folder (default: the current folder)\n"
    "  --connect-ms MS  time-out of each host connection (default 3000, at most\n"
    "                   10000); the hosts get 25 s in all, the PIN pad 2 s per\n"
    "                   port (its port, then COM1..COM10), so a run with every\n"
    "                   host and the pad silent ends within a minute\n"
    "  --ca FILE        CA certificate (PEM) for the TLS check of mode 3\n"
    "  --json           one JSON object per line and check, then the summary\n"
    "  --html FILE      also write the findings as an HTML page to FILE\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 nothing failed, 1 something failed, 2 bad options.\n";

// An option that takes a value needs one more argument after it. Otherwise, like any unknown word,
// it falls to the last branch and main exits with 2. --help prints and exits 0 wherever it stands.
bool ParseOptions(int argc, char** argv, vekcheck::Options* opt) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--help") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else if (a == "--json") {
      opt->json = true;
    } else if (a == "--dir" && has_value) {
      opt->dir = argv[++i];
    } else if (a == "--ca" && has_value) {
      opt->ca_file = argv[++i];
    } else if (a == "--html" && has_value) {
      opt->html_file = argv[++i];
    } else if (a == "--connect-ms" && has_value) {
      char* end = nullptr;
      long ms = std::strtol(argv[++i], &end, 10);
      // strtol must use the whole argument: "3000ms" leaves end at 'm' and is refused. An empty
      // argument leaves end at its start and ms at 0, which the 100 minimum refuses.
      if (*end != '\0' || ms < 100 || ms > 10000) return false;
      opt->connect_ms = static_cast<int>(ms);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vekcheck::Options opt;
  if (!ParseOptions(argc, argv, &opt)) {
    std::fputs("vekcheck: bad options (see --help)\n", stderr);
    return 2;
  }
  // The --html page is written where the caller named it, not in the till's folder.
  std::string html_path = opt.html_file;
  // A relative --html path is made absolute against the caller's folder before ChangeDirectory. A
  // path starting with '/' or containing ':', as a drive letter does, is kept as given. From
  // /home/x, "out.html" becomes JoinPath("/home/x", "out.html").
  if (!html_path.empty() && html_path[0] != '/' && html_path.find(':') == std::string::npos)
    html_path = platform::JoinPath(platform::CurrentDirectory(), html_path);
  // From here every check reads the till's files by relative name, so this must come before the
  // first check.
  if (!platform::ChangeDirectory(opt.dir)) {
    std::fprintf(stderr, "vekcheck: cannot enter %s\n", opt.dir.c_str());
    return 2;
  }
  // Findings are reported in the order these checks add them.
  vekcheck::Findings found;
  vekcheck::CheckConfig(found);
  vekcheck::CheckKitFiles(found);
  vekcheck::CheckPad(found);
  vekcheck::CheckHost(opt, found);
  vekcheck::CheckHousekeeping(found);
  std::string report = opt.json ? vekcheck::JsonReport(found) : vekcheck::TextReport(found);
  // Written as raw bytes of the report's length.
  std::fwrite(report.data(), 1, report.size(), stdout);
  // The page is written after stdout has the report. A failed write exits with 2 even when checks
  // failed, so 2 covers it as well as bad options.
  if (!html_path.empty() && !platform::ReplaceFileContents(html_path, vekcheck::HtmlReport(found))) {
    std::fprintf(stderr, "vekcheck: cannot write %s\n", html_path.c_str());
    return 2;
  }
  // Warnings alone still give 0.
  return found.AnyFail() ? 1 : 0;
}
