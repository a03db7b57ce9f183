// vektrace: the kit's logs read back as the till's calls, for support.
//   vektrace [--call N] [--from TIME] [--to TIME] [--flagged] [--html FILE]
//            [--encoding gbk|utf-8] LOG...
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calls.h"
#include "log_reader.h"
#include "platform/charset.h"
#include "report.h"

namespace {

// Reads every log named on the command line into one list of entries, rebuilds the till's calls
// from them, and prints the text report to standard output, optionally also writing an HTML page.
// Options are parsed first, then the log paths are ordered so that rolled-over copies come before
// the other files. All files feed one LogRead, so a call may span files and the junk count is
// summed over all of them. The text report is converted from GBK to UTF-8 only when that encoding
// is chosen; the exit status is 0 on success, 2 for a usage error, and 1 when a file cannot be
// read or written.
constexpr const char* kUsage =
    "usage: vektrace [options] LOG...\n"
    "Reads the kit's logs (vekrdx.log, its rolled-over copies vekrdx.log.YYYYMMDDhhmmss,\n"
    "hostlink's log) and prints a summary, then one block per call of the till.\n"
    "  --call N       only call N (numbered from 1 in the summary)\n"
    "  --from TIME    only calls that began at or after TIME\n"
    "  --to TIME      only calls that began at or before TIME\n"
    "                 TIME is hh:mm[:ss] or YYYYMMDD[hhmm[ss]]\n"
    "  --flagged      only calls where something went wrong\n"
    "  --html FILE    also write the report as one HTML page (UTF-8)\n"
    "  --encoding E   write the report in gbk or utf-8; by default in the\n"
    "                 terminal's: UTF-8 when the locale (LC_ALL, LC_CTYPE, LANG)\n"
    "                 or the Windows console's code page says so, else GBK\n"
    "Card numbers and track data are masked.\n";

// Rolled-over logs first, oldest first, then the files as given.
std::string OrderKey(const std::string& path) {
  // Returns the 14 digits after the last dot when the name ends that way, else "~", which sorts
  // after any digit; equal-length digit strings sort in time order, so "vekrdx.log.YYYYMMDDhhmmss"
  // copies come oldest first, ahead of "vekrdx.log".
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.size() - dot - 1 == 14 &&
      std::all_of(path.begin() + static_cast<long>(dot) + 1, path.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return path.substr(dot + 1);
  }
  return "~";
}

// "gbk" or "utf-8" (any case, "utf8" too); false for anything else.
bool ParseEncoding(std::string v, platform::TextEncoding* e) {
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "gbk") {
    *e = platform::TextEncoding::kGbk;
  } else if (v == "utf-8" || v == "utf8") {
    *e = platform::TextEncoding::kUtf8;
  } else {
    return false;
  }
  return true;
}

// Binary mode keeps the bytes as they are, GBK text and '\r' included; ReadLog strips the '\r'.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vektrace::Selection sel;
  std::string html;
  std::vector<std::string> logs;
  // This is only the default; a later --encoding overrides it.
  platform::TextEncoding encoding = platform::TerminalEncoding();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the next argument by advancing i, so an option's value is never taken as a log
    // path; returns false when the option is the last argument.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--flagged") {
      sel.flagged = true;
    } else if (a == "--call") {
      // At most nine digits, so std::stoll cannot overflow and the value fits any call count.
      if (!value(&v) || v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
        std::fputs("vektrace: --call takes a call number\n", stderr);
        return 2;
      }
      sel.call = std::stoll(v);
    } else if (a == "--from" || a == "--to") {
      if (!value(&v)) {
        std::fprintf(stderr, "vektrace: %s takes a time\n", a.c_str());
        return 2;
      }
      (a == "--from" ? sel.from : sel.to) = v;
    } else if (a == "--html") {
      if (!value(&html)) {
        std::fputs("vektrace: --html takes a file name\n", stderr);
        return 2;
      }
    } else if (a == "--encoding") {
      if (!value(&v) || !ParseEncoding(v, &encoding)) {
        std::fputs("vektrace: --encoding takes gbk or utf-8\n", stderr);
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "vektrace: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      logs.push_back(a);
    }
  }
  if (logs.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A stable sort keeps files that share the key "~" in the order they were given.
  std::stable_sort(logs.begin(), logs.end(),
                   [](const std::string& x, const std::string& y) { return OrderKey(x) < OrderKey(y); });
  vektrace::LogRead read;
  for (const std::string& path : logs) {
    std::string data;
    // Any unreadable file stops the run before anything is printed.
    if (!ReadFile(path, &data)) {
      std::fprintf(stderr, "vektrace: cannot read %s\n", path.c_str());
      return 1;
    }
    vektrace::ReadLog(data, &read);
  }
  // Calls are built once from all files' entries and used by both reports.
  const std::vector<vektrace::Call> calls = vektrace::BuildCalls(read.entries);
  std::string text = vektrace::TextReport(calls, sel, read.junk);
  if (encoding == platform::TextEncoding::kUtf8) text = platform::GbkToUtf8(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A report cut short by a full disk or a closed pipe is an error, not
  // a success: both outputs are checked once flushed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("vektrace: cannot write the report\n", stderr);
    return 1;
  }
  // The HTML page is written only after the text report has been flushed without error.
  if (!html.empty()) {
    const std::string page = vektrace::HtmlReport(calls, sel);
    std::ofstream f(html, std::ios::binary);
    f.write(page.data(), static_cast<std::streamsize>(page.size()));
    f.close();
    // fail() after close also catches a file that could not be opened, because that stream is
    // already in a failed state and the write does nothing.
    if (f.fail()) {
      std::fprintf(stderr, "vektrace: cannot write %s\n", html.c_str());
      return 1;
    }
  }
  return 0;
}
