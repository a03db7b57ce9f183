// The kit's files beside each other, and the till's housekeeping: clock,
// free space, a debug switch left behind, what the next call does first.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "check.h"
#include "platform/files.h"
#include "till_files.h"

namespace vekcheck {
namespace {

// Bytes in one MiB; free space is shown in whole MiB, and the limits in CheckSpace are 20 and 200
// of these.
constexpr unsigned long long kMiB = 1024ULL * 1024ULL;

// Formats the current local time with a strftime format into a 32-byte buffer, so the format must
// give at most 31 characters; "%Y-%m-%d %H:%M" gives 16. When localtime returns null, the zeroed
// tm is formatted instead, and its year prints as 1900.
std::string LocalStamp(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (std::tm* t = std::localtime(&now)) tm = *t;
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

void CheckClock(Findings& out) {
  std::string stamp = LocalStamp("%Y-%m-%d %H:%M");
  // The sign-on and settlement dates and the host's certificate are judged
  // by this clock: a year before the kit was made is a clock not set.
  if (stamp < "2025") {
    out.Add(Status::kFail, "clock", "reads " + stamp, "set the till's date and time");
  } else {
    out.Add(Status::kOk, "clock", "reads " + stamp + " (local time)", "compare with a watch");
  }
}

void CheckSpace(Findings& out) {
  std::error_code ec;
  // The current folder is the till's folder, since main changes into it before any check runs; the
  // error_code form reports failure in ec instead of throwing.
  std::filesystem::space_info s = std::filesystem::space(".", ec);
  if (ec) {
    out.Add(Status::kWarn, "space", "free space of the folder unknown", "check the disk by hand");
    return;
  }
  // Integer division truncates, so 19.9 MiB free shows as 19 and falls under the 20 MiB line.
  std::string mib = std::to_string(s.available / kMiB) + " MiB free where the journal and logs are written";
  if (s.available < 20 * kMiB) {
    out.Add(Status::kFail, "space", mib, "free disk space: a journal that cannot be written stops sales");
  } else if (s.available < 200 * kMiB) {
    out.Add(Status::kWarn, "space", mib, "free disk space soon");
  } else {
    out.Add(Status::kOk, "space", mib);
  }
}

void CheckTempSwitch(Findings& out) {
  // The name is relative, so only a ~TEMP in the till's folder counts.
  if (platform::FileExists("~TEMP")) {
    out.Add(Status::kWarn, "~TEMP", "left behind: the host link logs every message in full",
            "delete ~TEMP once support is done");
  } else {
    out.Add(Status::kOk, "~TEMP", "not there: normal logging");
  }
}

// What the next AllinOne call runs before the sale, from pos.ini's dates.
void CheckDates(Findings& out) {
  // Eight digits, YYYYMMDD, so the dates below can be ordered by plain string comparison.
  std::string today = LocalStamp("%Y%m%d");
  std::string autologin = PosValue("autologin");
  // A missing value, or one that atol reads as 0 (including text with no leading digits), ends the
  // check here.
  if (autologin.empty() || std::atol(autologin.c_str()) == 0) {
    out.Add(Status::kOk, "dates", "automatic sign-on and settlement off (autologin)");
    return;
  }
  // PosValue gives "" for a missing key, and substr(0, 8) of "" stays "", which the next lines
  // replace.
  std::string login = PosValue("LoginDate").substr(0, 8);
  std::string signon = PosValue("gbIssignon");
  std::string settle = PosValue("SettleDate").substr(0, 8);
  // "A0A0A0A0" marks a missing date; the comparisons below skip it. LoginDate is set to it when
  // either LoginDate or gbIssignon is missing.
  if (login.empty() || signon.empty()) login = "A0A0A0A0";
  // A gbIssignon starting with '2' overrides LoginDate: "20250301..." gives login "20250301".
  if (!signon.empty() && signon[0] == '2') login = signon.substr(0, 8);
  if (settle.empty()) settle = "A0A0A0A0";
  for (const std::string& d : {login, settle}) {
    // With today "20250301", a settle of "20250302" compares greater, so a warning is added and no
    // next step is predicted.
    if (d != "A0A0A0A0" && d > today) {
      out.Add(Status::kWarn, "dates", "sign-on or settlement date " + d + " lies after today " + today,
              "check the clock; the next call signs on again");
      return;
    }
  }
  // Any 8-character login is shown as it is, including the missing-date marker; a shorter one
  // shows gbIssignon instead.
  std::string shown = login.size() == 8 ? login : "(sign-on needed: gbIssignon=" + signon + ")";
  // Settlement is tested first. With settle "20250228" and today "20250301" the answer is "settle,
  // then sign on" whatever the login. With settle equal to today and login "20250228" it is "sign
  // on".
  std::string next = settle != today  ? "settle, then sign on"
                     : login != today ? "sign on"
                                      : "nothing (signed on and settled today)";
  out.Add(Status::kOk, "dates",
          "LoginDate " + shown + ", SettleDate " + settle + ": the next call does " + next + " first");
}

}  // namespace

void CheckKitFiles(Findings& out) {
  std::string missing;
  // A comma-separated list fixed at build time. The bound start <= size lets the last name, which
  // has no comma after it, be taken: "a,b" yields "a" at start 0 and "b" at start 2, then start
  // becomes 4 and the loop ends.
  std::string names = VEKCHECK_KIT_FILES;
  for (size_t start = 0; start <= names.size();) {
    size_t comma = names.find(',', start);
    if (comma == std::string::npos) comma = names.size();
    std::string name = names.substr(start, comma - start);
    // Missing names are joined with ", ", with no separator before the first.
    if (!platform::FileExists(name)) missing += (missing.empty() ? "" : ", ") + name;
    start = comma + 1;
  }
  if (missing.empty()) {
    std::string listed = names;
    // Commas become spaces only for the OK line.
    for (char& c : listed) c = c == ',' ? ' ' : c;
    out.Add(Status::kOk, "kit", listed + " side by side");
  } else {
    out.Add(Status::kFail, "kit", "missing beside the others: " + missing, "install the whole kit into this folder");
  }
}

// The order of these calls is the order of their findings in the report.
void CheckHousekeeping(Findings& out) {
  CheckClock(out);
  CheckSpace(out);
  CheckTempSwitch(out);
  CheckDates(out);
}

}  // namespace vekcheck
