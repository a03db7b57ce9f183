/*
 * Holds, as data, every configuration key the kit reads: its file, section, value form, what its
 * absence means, default, range and advice hint, plus the files in the order they are checked.
 * FormProblem judges one value against its rule's form through the integer, date, host and pool
 * helpers. KeyDistance gives a case-blind edit distance so that misspelled keys can be named.
 * PackTypeByte turns PACK_TYPE into the number whose hex spelling names comm.ini's section.
 */
#include "config_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace vekcheck {
namespace {

// -kNoMax..kNoMax marks an open range; since IntProblem refuses more than nine digits, no accepted
// value reaches either bound.
constexpr long kNoMax = 2147483647;

// CheckFile takes the section of a file's first entry for all of that file's entries, so every
// entry of one file must share its section. An empty key (cardbank.ini, hubx.ini) is never passed
// to CheckKey; it only requires that the file and its section exist. For kDigits and kHex, min is
// the exact length.
constexpr KeyRule kKeys[] = {
    // pos.ini, terminal settings.
    {"pos.ini", "TERMINF", "PrintReportType", Form::kInt, Need::kRequired, "", 0, 3,
     "0..3: where the sign slip comes from"},
    {"pos.ini", "TERMINF", "PIN_COM", Form::kInt, Need::kRequired, "", 1, 256, "the PIN pad's COM port number"},
    {"pos.ini", "TERMINF", "PIN_BAND", Form::kInt, Need::kRequired, "", -kNoMax, kNoMax,
     "1 for 115200 baud, else 9600"},
    {"pos.ini", "TERMINF", "PIN_XOR", Form::kInt, Need::kRequired, "", 0, 4,
     "parity 0 none, 1 odd, 2 even, 3 mark, 4 space"},
    {"pos.ini", "TERMINF", "TERM_ID", Form::kDigits, Need::kRequired, "", 8, 8, "the 8-digit terminal number"},
    {"pos.ini", "TERMINF", "MCHT_ID", Form::kDigits, Need::kRequired, "", 15, 15, "the 15-digit merchant number"},
    {"pos.ini", "TERMINF", "PACK_TYPE", Form::kPackType, Need::kDefault, "1", 0, 0, "the message type, 1 or 2 digits"},
    {"pos.ini", "TERMINF", "MCHT_NAME", Form::kAny, Need::kDefault, "(built-in name)", 0, 0, "merchant name"},
    {"pos.ini", "TERMINF", "MCHT_E_NAME", Form::kAny, Need::kDefault, "(built-in name)", 0, 0,
     "merchant name in English"},
    {"pos.ini", "TERMINF", "TPDU", Form::kHex, Need::kDefault, "6000030000", 10, 10, "ten hexadecimal digits"},
    {"pos.ini", "TERMINF", "printMode", Form::kInt, Need::kDefault, "2", -kNoMax, kNoMax, "1 slip file, 2 pad prints"},
    {"pos.ini", "TERMINF", "rdxPrintMode", Form::kInt, Need::kDefault, "0", -kNoMax, kNoMax, "slip printer mode"},
    {"pos.ini", "TERMINF", "COMM_TIMEOUT_FIRST", Form::kInt, Need::kDefault, "120", 0, kNoMax, "seconds, 60 or more"},
    {"pos.ini", "TERMINF", "COMM_TIMEOUT_OTHER", Form::kInt, Need::kDefault, "45", 0, kNoMax, "seconds, 15 or more"},
    {"pos.ini", "TERMINF", "giCARDPRT", Form::kPath, Need::kDefault, "./receipt.txt", 0, 0, "slip file path"},
    {"pos.ini", "TERMINF", "HintBox", Form::kInt, Need::kDefault, "0", -kNoMax, kNoMax, "1 shows the hint window"},
    {"pos.ini", "TERMINF", "LOG_LEVEL", Form::kInt, Need::kDefault, "3", 0, 9, "log threshold"},
    {"pos.ini", "TERMINF", "DLOG_LEVEL", Form::kInt, Need::kDefault, "3", 0, 9, "log threshold"},
    {"pos.ini", "TERMINF", "giPrintPort", Form::kInt, Need::kDefault, "0", -kNoMax, kNoMax, "printer port"},
    {"pos.ini", "TERMINF", "giSleepSec", Form::kInt, Need::kDefault, "0", 0, kNoMax, "printing pause"},
    {"pos.ini", "TERMINF", "giSleepROWS", Form::kInt, Need::kDefault, "0", 0, kNoMax, "rows between pauses"},
    {"pos.ini", "TERMINF", "amountflag", Form::kInt, Need::kDefault, "0", -kNoMax, kNoMax, "minus sign on refunds"},
    {"pos.ini", "TERMINF", "autologin", Form::kInt, Need::kDefault, "0 (off)", -kNoMax, kNoMax,
     "1: daily sign-on and settlement"},
    {"pos.ini", "TERMINF", "LoginDate", Form::kDate, Need::kDefault, "A0A0A0A0", 0, 0, "date of the last sign-on"},
    {"pos.ini", "TERMINF", "gbIssignon", Form::kText, Need::kDefault, "(sign on)", 0, 0,
     "1 signed on, 2 sign-on needed"},
    {"pos.ini", "TERMINF", "SettleDate", Form::kDate, Need::kDefault, "A0A0A0A0", 0, 0, "date of the last settlement"},
    // Lookup tables: the codes the automatic sign-on and settlement need.
    {"transtype.ini", "TRANSTYPE", "005", Form::kText, Need::kWanted, "", 0, 0, "name of the sign-on"},
    {"transtype.ini", "TRANSTYPE", "006", Form::kText, Need::kWanted, "", 0, 0, "name of the settlement"},
    {"rsp.ini", "RETCODE", "00", Form::kText, Need::kWanted, "", 0, 0, "text of response code 00"},
    {"cardbank.ini", "CARDBANK", "", Form::kAny, Need::kWanted, "", 0, 0, "bank names"},
    // Host link, in the section of the application type.
    {"comm.ini", "CONF*", "COMM_MODE", Form::kInt, Need::kDefault, "0", 0, 3, "0 TCP, 1-2 outside SSL, 3 TLS"},
    {"comm.ini", "CONF*", "SERVER_IP", Form::kHost, Need::kDefault, "(built-in host)", 0, 0, "the main host's address"},
    {"comm.ini", "CONF*", "SERVER_PORT", Form::kInt, Need::kDefault, "19003", 1, 65535, "the main host's TCP port"},
    {"comm.ini", "CONF*", "SPARE_IPPORT", Form::kPool, Need::kDefault, "(built-in spare)", 0, 0, "ADDRESS:PORT|..."},
    {"comm.ini", "CONF*", "TIMEOUT", Form::kInt, Need::kDefault, "20", 1, 600, "seconds to wait for a reply"},
    {"comm.ini", "CONF*", "SSL_DLL_PATH", Form::kPath, Need::kDefault, "vek-ssl-lib.dll", 0, 0, "outside SSL library"},
    {"comm.ini", "CONF*", "SSL_CERT", Form::kPath, Need::kDefault, "vekcert.pem", 0, 0, "certificate file"},
    {"comm.ini", "CONF*", "SSL_TERMINFO", Form::kAny, Need::kDefault, "(built-in)", 0, 0, "terminal information"},
    {"comm.ini", "CONF*", "SSL_SN", Form::kAny, Need::kDefault, "(built-in)", 0, 0, "hardware serial number"},
    // Print data tags of the host's reply (needed when PrintReportType is 3).
    {"hubx.ini", "ERPDATA", "", Form::kAny, Need::kWanted, "", 0, 0, "print data tags"},
};

// Findings appear in this order, and each name must match the file field of at least one table
// entry, because CheckFile reads rules.front() without checking for an empty list.
constexpr const char* kFiles[] = {"pos.ini", "transtype.ini", "rsp.ini", "cardbank.ini", "comm.ini", "hubx.ini"};

// Empty input gives true, so callers that must refuse an empty value test for it first; the cast
// keeps negative chars out of the ctype functions.
bool AllOf(std::string_view v, int (*pred)(int)) {
  return std::all_of(v.begin(), v.end(), [pred](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}

std::string IntProblem(const KeyRule& rule, std::string_view value) {
  std::string_view digits = value;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  // The sign is skipped only for the digit test; stol still reads it. Nine digits at most keeps
  // stol within a 32-bit long, since 999999999 < 2147483647.
  if (digits.empty() || digits.size() > 9 || !AllOf(digits, isdigit)) return "is no number";
  long n = std::stol(std::string(value));
  // With PIN_XOR's range 0..4, "-5" gives "is out of range 0..4", while "12a" stopped above with
  // "is no number".
  if (n < rule.min || n > rule.max) {
    char text[96];
    std::snprintf(text, sizeof text, "is out of range %ld..%ld", rule.min, rule.max);
    return text;
  }
  return "";
}

// Only the first eight characters are checked, so anything after a valid prefix passes, and day 31
// is allowed in every month, so YYYY0231 passes too.
bool ValidDate(std::string_view v) {
  if (v.size() < 8 || !AllOf(v.substr(0, 8), isdigit)) return false;
  int year = std::stoi(std::string(v.substr(0, 4)));
  int month = std::stoi(std::string(v.substr(4, 2)));
  int day = std::stoi(std::string(v.substr(6, 2)));
  return year >= 2000 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Checks the characters and the length (1 to 31), not dotted-quad structure, so "999.1" passes.
bool ValidHost(std::string_view v) {
  if (v.empty() || v.size() > 31) return false;
  return std::all_of(v.begin(), v.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-'; });
}

// An empty pool passes because the loop never runs, and so does a trailing '|', since the view
// left after it is empty. Ports are checked for 1 to 5 digits but not for range, so "h:99999"
// passes.
bool ValidPool(std::string_view v) {
  while (!v.empty()) {
    size_t bar = v.find('|');
    std::string_view entry = v.substr(0, bar);
    size_t colon = entry.find(':');
    if (colon == std::string_view::npos || !ValidHost(entry.substr(0, colon))) return false;
    std::string_view port = entry.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !AllOf(port, isdigit)) return false;
    if (bar == std::string_view::npos) break;
    v.remove_prefix(bar + 1);
  }
  return true;
}

}  // namespace

std::span<const KeyRule> KeyTable() { return kKeys; }
std::span<const char* const> ConfigFiles() { return kFiles; }

// The result follows the key name in the finding, e.g. "[TERMINF] TERM_ID is not 8 digits".
std::string FormProblem(const KeyRule& rule, std::string_view value) {
  switch (rule.form) {
    case Form::kAny: return "";
    case Form::kText:
    case Form::kPath: return value.empty() ? "is empty" : "";
    case Form::kInt: return IntProblem(rule, value);
    case Form::kDigits:
      return value.size() == static_cast<size_t>(rule.min) && AllOf(value, isdigit)
                 ? ""
                 : "is not " + std::to_string(rule.min) + " digits";
    case Form::kHex:
      return value.size() == static_cast<size_t>(rule.min) && AllOf(value, isxdigit)
                 ? ""
                 : "is not " + std::to_string(rule.min) + " hexadecimal digits";
    case Form::kPackType:
      return !value.empty() && value.size() <= 2 && AllOf(value, isdigit) ? "" : "is not 1 or 2 digits";
    // A2A0A0A0-style text fails; only the exact marker used as the table's default is accepted
    // besides a date.
    case Form::kDate: return value == "A0A0A0A0" || ValidDate(value) ? "" : "is no date YYYYMMDD";
    case Form::kHost: return ValidHost(value) ? "" : "is no IPv4 address or host name";
    case Form::kPool: return ValidPool(value) ? "" : "is not ADDRESS:PORT|ADDRESS:PORT...";
  }
  return "";
}

// Keeps one rolling row: after the outer step for i, row[j] is the distance between the first i
// characters of a and the first j of b; diagonal holds the previous row's row[j-1] before it is
// overwritten. "TIMOUT" vs "TIMEOUT" gives 1, and "pin_com" vs "PIN_COM" gives 0; callers treat 2
// or less as a look-alike.
int KeyDistance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      int above = row[j];
      bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Two leading digits are read as hex nibbles: "21" gives 16*2+1 = 33, which "%x" prints back as
// CONF21; "4" gives 4, hence CONF4; empty gives 1, the table's default. Characters after the
// second are ignored.
int PackTypeByte(std::string_view v) {
  if (v.empty()) return 1;
  // The & 0xff keeps a non-digit first character, whose offset from '0' may be negative, within
  // one byte; FormProblem reports such a value separately.
  if (v.size() >= 2 && std::isdigit(static_cast<unsigned char>(v[1]))) return (16 * (v[0] - '0') + (v[1] - '0')) & 0xff;
  return (v[0] - '0') & 0xff;
}

}  // namespace vekcheck
