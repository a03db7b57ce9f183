#include "till_matrix.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "build_config.h"
#include "child.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ports.h"
#include "testkit.h"

namespace tillmatrix {

namespace {

using testkit::ReadFile;
using testkit::Today;
using testkit::WaitForFile;
using testkit::WriteFile;

constexpr const char* kFirstAmount = "000000000101";
constexpr const char* kNextAmount = "000000000202";
constexpr const char* kFirstTail = "101";
constexpr const char* kNextTail = "202";
constexpr size_t kResponseSize = 124;
constexpr int kRecord = 288;
// A payment ends within the kit's own limits (60 s for the pad's first
// frame, 15 s for the others, a few of them in a row): a run still going
// after this is a till that hangs.
constexpr int kRunLimitMs = 300000;

const char kTransConfig[] =
    "[消费]\r\nTransType=000\r\nDialogType=1\r\n"
    "[消费撤销]\r\nTransType=001\r\nDialogType=2\r\n"
    "[退货]\r\nTransType=002\r\nDialogType=3\r\n"
    "[终端签到]\r\nTransType=005\r\n";

// The slip template of the cells where tillora prints: two parts, and a
// last line that tells the engine wrote it whole.
const char kSlipTemplate[] = "MATRIX SLIP\r\nPAUSE\r\nSLIPEND\r\n";

// The pad's line for a good payment: the tag tells the payments apart at
// the host.
std::string GoodPad(const char* tag) { return std::string("host 6000000000 0200 3020 ") + tag + "; ack 00"; }

std::string PosIni(const Cell& c, int port) {
  const bool slip = c.slip_by_tillora;
  return "[TERMINF]\r\nPrintReportType=" + std::string(slip ? "1" : "0") + "\r\nPIN_COM=" + std::to_string(port) +
         "\r\nPIN_BAND=0\r\nPIN_XOR=0\r\nTERM_ID=12345678\r\nMCHT_ID=898000000000001\r\nMCHT_NAME=MATRIX\r\n"
         "PACK_TYPE=4\r\nTPDU=6000030000\r\nprintMode=0\r\nrdxPrintMode=" +
         std::string(slip ? "1" : "0") + "\r\ngiPauseTime=" + std::string(slip ? "3" : "0") +
         "\r\ngiPrintPort=1\r\ngiSleepSec=0\r\ngiCARDPRT=./receipt.txt\r\n"
         "COMM_TIMEOUT_FIRST=60\r\nCOMM_TIMEOUT_OTHER=15\r\nHintBox=0\r\nLOG_LEVEL=6\r\nDLOG_LEVEL=6\r\n"
         "autologin=0\r\nLoginDate=" +
         Today() + "\r\ngbIssignon=1\r\nSettleDate=" + Today() +
         "\r\ngiRunMode=2\r\ngiRunMode2=1\r\ngiCloseMode=1\r\nRefundMaxAmt=0\r\ngsaOper=001\r\n[TILL]\r\n";
}

std::string Request(char type, const char* amount, const char* tail) {
  return std::string("TILL00000000001OPER00000000001") + type + amount + "      " + tail;
}

// Copies of the payment request `tag` among the host's logged frames.
int Copies(const std::string& log, const char* tag) {
  std::string needle = std::string("02003020") + tag;
  int n = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

// Whether the pad approved: an ACK 00 or a frame on path 0x55 among the
// frames it sent.
bool PadApproved(const std::string& log) {
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("tx ", 0) != 0) continue;
    if (line.find(" ack code=00") != std::string::npos || line.find(" path=55 ") != std::string::npos) return true;
  }
  return false;
}

class TillRun {
 public:
  TillRun(const Cell& c, const Paths& p, int port)
      : c_(c),
        p_(p),
        port_(port),
        dir_(platform::JoinPath(p.work, "till" + std::to_string(port) + "-" + std::to_string(Counter()))),
        kit_(platform::JoinPath(dir_, "kit")) {}

  Outcome Go() {
    if (SetUp()) {
      Payments();
      if (!o_.skipped) Check();
    }
    pad_.Stop();
    host_.Stop();
    return o_;
  }

 private:
  static int Counter() {
    static std::atomic<int> n{0};
    return ++n;
  }

  bool Fail(const std::string& why) {
    o_.why.push_back(why);
    for (bool& h : o_.held) h = false;
    return false;
  }

  void Broke(int which, const std::string& why) {
    o_.held[which] = false;
    o_.why.push_back(std::string(1, static_cast<char>('a' + which)) + ": " + why);
  }

  std::string Kit(const std::string& name) const { return platform::JoinPath(kit_, name); }

  bool SetUp() {
    for (const std::string& d : {kit_, kit_ + "/receiptfmt", dir_ + "/host"}) {
      if (!platform::CreateDirectories(d)) return Fail("cannot make " + d);
    }
    {
      // The ports are made in the current folder, which all cells share.
      static std::mutex cwd_mutex;
      std::lock_guard<std::mutex> lock(cwd_mutex);
      testkit::ScopedCwd in_kit(kit_);
      std::string why_not;
      if (!testkit::PreparePorts(kit_, &why_not)) {
        o_.skipped = true;
        return Fail(why_not);
      }
    }
    return CopyKit() && WriteConfig() && StartHost() && StartPad();
  }

  bool CopyKit() {
    std::vector<std::string> files = {VEK_TILL_PROGRAM};
    for (const char* l : {"tillface", "allgate", "carvex", "hostlink"}) {
      files.push_back(std::string(VEK_SHLIB_PREFIX) + l + VEK_SHLIB_SUFFIX);
    }
    for (const std::string& f : files) {
      // A hard link where the folder allows one: a program copied while
      // another cell's thread starts a process could not be started
      // itself (the copy's open handle goes along into the child).
      const auto from = std::filesystem::u8path(platform::JoinPath(p_.kit, f));
      const auto to = std::filesystem::u8path(Kit(f));
      std::error_code ec;
      std::filesystem::create_hard_link(from, to, ec);
      if (ec) {
        ec.clear();
        std::filesystem::copy_file(from, to, ec);
      }
      if (ec) return Fail("cannot copy " + f + ": " + ec.message());
    }
    return true;
  }

  bool WriteConfig() {
    for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini", "receiptfmt/receipt_emv.fmt"}) {
      if (!testkit::CopyFile(platform::JoinPath(p_.config, f), Kit(f))) return Fail(std::string("cannot copy ") + f);
    }
    if (c_.slip_by_tillora && !WriteFile(Kit("receiptfmt/receipt_emv.fmt"), kSlipTemplate)) {
      return Fail("cannot write the slip template");
    }
    if (!WriteFile(Kit("TransConfig.ini"), kTransConfig)) return Fail("cannot write TransConfig.ini");
    return WriteFile(Kit("pos.ini"), PosIni(c_, port_)) || Fail("cannot write pos.ini");
  }

  bool StartHostAt(int* port) {
    std::string dir = dir_ + "/host";
    if (!WriteFile(platform::JoinPath(dir, "host-script.txt"), c_.host + "\necho\n")) {
      return Fail("cannot write the host's script");
    }
    std::vector<std::string> args = {"--port-file",    "port.txt",     "--script",    "host-script.txt",
                                     "--log",          "requests.log", "--idle-exit", "120",
                                     "--read-timeout", "20000",        "--quiet"};
    if (!host_.Start(p_.hostsim, args, dir)) return Fail("cannot start " + p_.hostsim);
    if (!WaitForFile(platform::JoinPath(dir, "port.txt"), 20000)) return Fail("the host simulator did not start");
    *port = std::atoi(ReadFile(platform::JoinPath(dir, "port.txt")).c_str());
    return true;
  }

  bool WriteComm(int port) {
    std::string comm = "[CONF4]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" + std::to_string(port) +
                       "\r\nSPARE_IPPORT=\r\nTIMEOUT=2\r\n";
    return WriteFile(Kit("comm.ini"), comm) || Fail("cannot write comm.ini");
  }

  bool StartHost() {
    int port = 1;  // nothing listens there: refused at once
    if (!c_.main_refused && !StartHostAt(&port)) return false;
    return WriteComm(port);
  }

  bool StartPad() {
    std::string first = c_.pad.empty() ? GoodPad("01") : c_.pad;
    if (!WriteFile(Kit("pad-script.txt"), first + "\n" + GoodPad("02") + "\n")) {
      return Fail("cannot write the pad's script");
    }
    std::vector<std::string> args = {"--link",          testkit::PadLink(port_),  //
                                     "--port-file",     "pad-ready",              //
                                     "--script",        "pad-script.txt",         //
                                     "--log",           "pad.log",                //
                                     "--reply-timeout", "10",                     //
                                     "--idle-exit",     "120",                    //
                                     "--quiet"};
    if (!pad_.Start(p_.pinpadsim, args, kit_)) return Fail("cannot start " + p_.pinpadsim);
    return WaitForFile(Kit("pad-ready"), 20000) || Fail("the PIN pad simulator did not start");
  }

  // When the kill is due; the time it was first seen due is kept for the
  // delayed kill.
  bool KillDue() {
    bool seen = false;
    if (c_.kill_at_host) {
      seen = !ReadFile(dir_ + "/host/requests.log").empty();
    } else if (c_.kill_at_slip) {
      seen = ReadFile(Kit("receipt.txt")).find("SLIPEND") != std::string::npos;
    } else if (!c_.kill_on.empty()) {
      seen = ReadFile(Kit("pad.log")).find(c_.kill_on) != std::string::npos;
    }
    if (!seen) return false;
    if (due_at_ < 0) due_at_ = waited_;
    return waited_ - due_at_ >= c_.kill_delay_ms;
  }

  // One start of tillora as the till makes it. False when it could not be
  // run; *killed tells whether the matrix ended it.
  bool Run(const std::vector<std::string>& extra, bool may_kill, bool* killed) {
    std::vector<std::string> args = {"--dir", kit_, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    testkit::Process till;
    // No file for its errors: on Windows that would make the child inherit
    // every open handle of this process, another cell's request file among
    // them, which tillora then could not delete.
    if (!till.Start(platform::JoinPath(kit_, VEK_TILL_PROGRAM), args, dir_)) return Fail("cannot start tillora");
    *killed = false;
    due_at_ = -1;
    for (waited_ = 0;; waited_ += 20) {
      if (std::optional<int> status = till.Wait(0)) {
        if (*status != 0) Broke(1, "tillora ended with status " + std::to_string(*status));
        return true;
      }
      if (may_kill && KillDue()) {
        till.Kill();
        *killed = true;
        return true;
      }
      if (waited_ > kRunLimitMs) {
        till.Kill();
        return Fail("tillora still running after " + std::to_string(kRunLimitMs / 1000) + " s");
      }
      platform::SystemClock()->SleepMs(20);
    }
  }

  // The response file's code, "" when there is none; `tail` and `amount`
  // are checked when one is there.
  std::string TakeResponse(const char* tail, std::string* problem) {
    std::string r = ReadFile(Kit("response.txt"));
    if (r.empty()) {
      *problem = "no response file";
      return "";
    }
    if (r.size() != kResponseSize) *problem = "a response of " + std::to_string(r.size()) + " bytes";
    if (r.size() >= 67 && r.substr(64, 3) != tail) *problem = "a response with the tail " + r.substr(64, 3);
    if (r.substr(0, 2) == "00" && r.size() >= 14) approved_amount_ = r.substr(2, 12);
    // The till takes the response away before its next request.
    platform::RemoveFile(Kit("response.txt"));
    return r.substr(0, 2);
  }

  std::vector<std::string> FirstArgs() const {
    if (c_.type == 'D') return {"--answer", c_.answer};
    return {};
  }

  int64_t JournalSize() const {
    int64_t n = platform::FileSize(Kit("tradelog"));
    return n < 0 ? 0 : n;
  }

  void Payments() {
    if (!WriteFile(Kit("request.txt"), Request(c_.type, kFirstAmount, kFirstTail))) {
      Fail("cannot write the request");
      return;
    }
    const bool may_kill = !c_.kill_on.empty() || c_.kill_at_host || c_.kill_at_slip;
    if (!Run(FirstArgs(), may_kill, &o_.killed)) return;
    std::string problem;
    if (o_.killed) {
      o_.first = "--";
      // The till starts tillora again, as after a crash, with no new request.
      bool killed = false;
      if (!Run({}, false, &killed)) return;
      o_.code = TakeResponse(kFirstTail, &problem);
    } else {
      o_.code = o_.first = TakeResponse(kFirstTail, &problem);
    }
    if (!problem.empty()) Broke(1, problem);
    first_amount_ = approved_amount_;
    pad_log_first_ = ReadFile(Kit("pad.log"));
    journal_after_first_ = JournalSize();
    if (c_.host_back) {
      int port = 0;
      if (!StartHostAt(&port) || !WriteComm(port)) return;
    }
    if (!WriteFile(Kit("request.txt"), Request('C', kNextAmount, kNextTail))) {
      Fail("cannot write the next request");
      return;
    }
    bool killed = false;
    if (!Run({}, false, &killed)) return;
    problem.clear();
    o_.next = TakeResponse(kNextTail, &problem);
    if (!problem.empty()) Broke(4, "the next sale: " + problem);
  }

  void CheckResponse() {
    const bool approved = PadApproved(pad_log_first_);
    const bool bank_called = pad_log_first_.find("rx ") != std::string::npos;
    const std::string& code = o_.code;
    if (approved && code != "00" && code != "Y5") Broke(0, "the pad approved, the till read " + code);
    if (!approved && code == "00") Broke(0, "nobody charged, the till read 00");
    if (bank_called && code == "ER") Broke(0, "the bank was called, the till read ER");
    if (code == "00" && first_amount_ != kFirstAmount) Broke(0, "approved for " + first_amount_);
  }

  void Check() {
    CheckResponse();
    if (o_.code.empty()) Broke(1, "the request was never answered");
    // c: one copy of each payment request at most.
    std::string logs = ReadFile(dir_ + "/host/requests.log");
    for (const char* tag : {"01", "02"}) {
      int n = Copies(logs, tag);
      if (n > 1) Broke(2, "request " + std::string(tag) + " reached the host " + std::to_string(n) + " times");
    }
    // d: whole records, one per approved payment: the one the till was
    // told of, also when a restart answered it.
    int64_t end_size = JournalSize();
    for (int64_t size : {journal_after_first_, end_size}) {
      if (size % kRecord != 0) Broke(3, "the journal holds " + std::to_string(size) + " bytes");
    }
    int64_t first = journal_after_first_ / kRecord;
    int64_t next = (end_size - journal_after_first_) / kRecord;
    if (first != (o_.code == "00" ? 1 : 0)) Broke(3, std::to_string(first) + " journal records for the payment");
    if (next != (o_.next == "00" ? 1 : 0)) Broke(3, std::to_string(next) + " journal records for the next sale");
    // e: the next sale.
    if (o_.next != "00") Broke(4, "the next sale read " + (o_.next.empty() ? std::string("nothing") : o_.next));
  }

  const Cell& c_;
  const Paths& p_;
  const int port_;
  const std::string dir_, kit_;
  Outcome o_;
  testkit::Process pad_, host_;
  std::string pad_log_first_;
  std::string approved_amount_, first_amount_;
  int64_t journal_after_first_ = 0;
  int waited_ = 0;
  int due_at_ = -1;
};

}  // namespace

bool Outcome::AllHeld() const {
  for (bool h : held) {
    if (!h) return false;
  }
  return true;
}

Outcome RunCell(const Cell& cell, const Paths& paths, int port) {
  TillRun run(cell, paths, port);
  return run.Go();
}

std::string MarkdownHeader() {
  return "| request | step | fault | run's response | till reads | next sale | a | b | c | d | e | notes |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
}

std::string MarkdownRow(const Cell& cell, const Outcome& o) {
  std::string row =
      "| " + std::string(cell.type == 'D' ? "void" : "sale") + " | " + cell.step + " | " + cell.fault + " | ";
  if (o.skipped) return row + "— | — | — | | | | | | " + (o.why.empty() ? "" : o.why[0]) + " |\n";
  auto shown = [](const std::string& code) { return code.empty() ? std::string("none") : code; };
  row += shown(o.first) + " | " + shown(o.code) + " | " + shown(o.next) + " | ";
  for (bool h : o.held) row += std::string(h ? "ok" : "**broken**") + " | ";
  std::string notes;
  for (const std::string& w : o.why) notes += (notes.empty() ? "" : "; ") + faultmatrix::GbkToUtf8(w);
  // One line and no column breaks, whatever a program printed.
  for (char& ch : notes) {
    if (ch == '\n' || ch == '\r' || ch == '|') ch = ' ';
  }
  return row + notes + " |\n";
}

}  // namespace tillmatrix
