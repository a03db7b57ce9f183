/*
 * Runs one fault-matrix cell from start to finish and turns its result into a Markdown row.
 * RunCell builds a CellRun, which makes a private folder, copies the built libraries and sample
 * configuration into it, writes pos.ini and comm.ini, and starts the host and PIN pad simulators
 * as child processes. It then starts this same program twice with --sale, so SaleMain loads
 * allgate and calls AllinOne once per process: first under the cell's fault, when the parent may
 * kill it, then as a plain sale. Check tests the host logs, the first pad log, the journal size,
 * both INI files and the kit's logs against promises a..f, and clears the matching Outcome::held
 * entry for each one broken.
 */
#include "matrix.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <allgate.h>

#include "records/bank_records.h"
#include "build_config.h"
#include "child.h"
#include "dump_columns.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "ports.h"
#include "testkit.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace faultmatrix {

namespace {

using testkit::CopyFile;
using testkit::ReadFile;
using testkit::Today;
using testkit::WaitForFile;
using testkit::WriteFile;

// The two amounts differ so each sale gets its own response file, and so Sale can tell when the
// till was approved for an amount other than the one it asked for.
constexpr const char* kFirstAmount = "000000000101";
constexpr const char* kNextAmount = "000000000202";
// The card of the pad simulator's 998 answer.
constexpr const char* kCard = "1234567890123456";
// The size of one journal record; Check requires the tradelog size to be a multiple of it, and
// kFull preloads exactly one.
constexpr int kRecord = 288;
// Every sale ends within the engine's own limits (60 s for the pad's
// first frame, 15 s for the others, a few of them in a row): a sale still
// running after this is a till that hangs.
constexpr int kSaleLimitMs = 300000;
// The redo answer of an unconfirmed transaction.
constexpr const char* kRedoCode = "Y5";
// Check compares this with the response text as raw bytes after trimming, so the literal must
// match the engine's bytes exactly; GbkToUtf8 is used only when writing reports.
constexpr const char* kRedoText = "请重打上笔交易结果,确定交易是否成功!";

// The pad's line for a good sale: the tag tells the sales apart at the
// host. In mode 3 an authentication message opens the TLS connection.
std::string GoodPad(int mode, const char* tag) {
  // Example: mode 3 with tag "01" gives "host 2020202020 0800 0000; host 6000000000 0200 3020 01;
  // ack 00", while mode 0 drops the first message.
  std::string auth = mode == 3 ? "host 2020202020 0800 0000; " : "";
  return auth + "host 6000000000 0200 3020 " + tag + "; ack 00";
}

// One "echo" entry for each host message GoodPad sends, so two in mode 3.
std::string GoodHost(int mode) { return mode == 3 ? "echo | echo" : "echo"; }

// Lines end in CRLF, the pad's COM number becomes PIN_COM, and printMode and rdxPrintMode both
// follow c.printing; LoginDate and SettleDate are today's date.
std::string PosIni(const Cell& c, int port) {
  return "[TERMINF]\r\nPrintReportType=" + std::to_string(c.print_report_type) + "\r\nPIN_COM=" + std::to_string(port) +
         "\r\nPIN_BAND=0\r\nPIN_XOR=0\r\nTERM_ID=12345678\r\nMCHT_ID=898000000000001\r\nMCHT_NAME=MATRIX\r\n"
         "PACK_TYPE=4\r\nTPDU=6000030000\r\nprintMode=" +
         std::string(c.printing ? "1" : "0") + "\r\nrdxPrintMode=" + std::string(c.printing ? "2" : "0") +
         "\r\ngiPrintPort=1\r\ngiSleepSec=0\r\ngiCARDPRT=./receipt.txt\r\n"
         "COMM_TIMEOUT_FIRST=60\r\nCOMM_TIMEOUT_OTHER=15\r\nHintBox=0\r\nLOG_LEVEL=6\r\nDLOG_LEVEL=6\r\n"
         "autologin=0\r\nLoginDate=" +
         Today() + "\r\ngbIssignon=1\r\nSettleDate=" + Today() + "\r\n[TILL]\r\ngsaOper=001\r\n";
}

// Value of `key` in an INI text ("" when absent).
std::string IniValue(const std::string& text, const std::string& key, bool* found) {
  // Walks the text one '\n'-terminated line at a time and drops a trailing '\r', so CRLF and LF
  // files both work; sections are ignored and the first match wins.
  size_t pos = 0;
  *found = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Matching "key=" only at the start of a line keeps TERM_ID from matching a longer key such as
    // TERM_IDX.
    if (line.rfind(key + "=", 0) == 0) {
      *found = true;
      return line.substr(key.size() + 1);
    }
  }
  return "";
}

// Copies of the payment request `tag` among the host's logged frames
// ("CONN REQ HEX" lines).
int Copies(const std::string& log, const char* tag) {
  // Example: tag "01" looks for "0200302001", the hex of the pad's "0200 3020 01" frame.
  std::string needle = std::string("02003020") + tag;
  int n = 0;
  // Searching again from at + 1 counts overlapping matches as well.
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

class CellRun {
 public:
  // Each run gets its own folder, named after its port and a process-wide counter (for example
  // com3-7), so cells that share a port never share files.
  CellRun(const Cell& c, const Paths& p, int port)
      : c_(c),
        p_(p),
        port_(port),
        dir_(platform::JoinPath(p.work, "com" + std::to_string(port) + "-" + std::to_string(Counter()))),
        kit_(platform::JoinPath(dir_, "kit")),
        till_(platform::JoinPath(dir_, "till")) {}

  // The simulators are stopped on every path, including a failed setup or a skipped cell, so none
  // outlives the cell.
  Outcome Go() {
    if (SetUp()) {
      Sales();
      if (!o_.skipped) Check();
    }
    pad_.Stop();
    pad2_.Stop();
    main_.Stop();
    spare_.Stop();
    return o_;
  }

 private:
  // Atomic because cells run side by side on several threads; each call returns a new number,
  // starting from 1.
  static int Counter() {
    static std::atomic<int> n{0};
    return ++n;
  }

  // Returns false so callers can write "return Fail(...)" or "x || Fail(...)". Clearing every held
  // flag marks a cell that could not run as broken on all six promises.
  bool Fail(const std::string& why) {
    o_.why.push_back(why);
    for (bool& h : o_.held) h = false;
    return false;
  }

  bool SetUp() {
    // receiptfmt must exist before receipt_emv.fmt is copied into it; host and spare hold each
    // simulator's script and log.
    for (const std::string& d : {kit_, till_, kit_ + "/receiptfmt", dir_ + "/host", dir_ + "/spare"}) {
      if (!platform::CreateDirectories(d)) return Fail("cannot make " + d);
    }
    {
      // The ports are made in the current folder, which all cells share.
      static std::mutex cwd_mutex;
      // The current directory belongs to the whole process, so it is changed and restored under a
      // lock that every CellRun shares.
      std::lock_guard<std::mutex> lock(cwd_mutex);
      std::string previous = platform::CurrentDirectory();
      platform::ChangeDirectory(kit_);
      std::string why_not;
      bool ok = testkit::PreparePorts(kit_, &why_not);
      platform::ChangeDirectory(previous);
      // When the ports cannot be prepared, the cell is reported as skipped rather than broken,
      // with the reason as its note.
      if (!ok) {
        o_.skipped = true;
        return Fail(why_not);
      }
    }
    // Library file names get the platform's shared-library prefix and suffix, the same way
    // SaleMain builds the allgate path.
    for (const char* l : {"allgate", "carvex", "hostlink"}) {
      std::string name = std::string(VEK_SHLIB_PREFIX) + l + VEK_SHLIB_SUFFIX;
      if (!CopyFile(platform::JoinPath(p_.kit, name), platform::JoinPath(kit_, name)))
        return Fail("cannot copy " + name);
    }
    for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini", "receiptfmt/receipt_emv.fmt"}) {
      if (!CopyFile(platform::JoinPath(p_.config, f), platform::JoinPath(kit_, f)))
        return Fail(std::string("cannot copy ") + f);
    }
    // pos.ini is written before the simulators start; its content after setup becomes pos_before_,
    // the baseline for check d.
    if (!WriteFile(platform::JoinPath(kit_, "pos.ini"), PosIni(c_, port_))) return Fail("cannot write pos.ini");
    // The host link's dumps too: every log at its highest level.
    if (!WriteFile(platform::JoinPath(kit_, "~TEMP"), "")) return Fail("cannot write ~TEMP");
    // The hosts must start first because comm.ini needs their ports; the environment comes last so
    // the fault applies to a kit that is otherwise complete.
    if (!StartHosts() || !StartPad() || !PrepareEnv()) return false;
    pos_before_ = ReadFile(platform::JoinPath(kit_, "pos.ini"));
    return true;
  }

  // Joins the script lines with '\n', starts the host simulator in dir, waits up to 20 s for it to
  // write port.txt, then reads the port it chose from that file.
  bool StartHost(testkit::Process& sim, const std::string& dir, const std::vector<std::string>& lines, int* port) {
    std::string script;
    for (const std::string& l : lines) script += l + "\n";
    if (!WriteFile(platform::JoinPath(dir, "host-script.txt"), script)) return Fail("cannot write a host script");
    std::vector<std::string> args = {"--port-file",    "port.txt",     "--script",    "host-script.txt",
                                     "--log",          "requests.log", "--idle-exit", "120",
                                     "--read-timeout", "20000",        "--quiet"};
    // In TLS mode the simulator gets the certificate and key from the tls folder.
    if (c_.mode == 3) {
      args.insert(args.end(), {"--tls", "--cert", p_.tls + "/server.pem", "--key", p_.tls + "/server.key"});
    }
    if (!sim.Start(p_.hostsim, args, dir)) return Fail("cannot start " + p_.hostsim);
    if (!WaitForFile(platform::JoinPath(dir, "port.txt"), 20000)) return Fail("the host simulator did not start");
    *port = std::atoi(ReadFile(platform::JoinPath(dir, "port.txt")).c_str());
    return true;
  }

  bool StartHosts() {
    int main_port = 1;  // nothing listens there: refused at once
    // The main host plays the cell's faulty line for the first sale and a good answer for the next
    // one.
    if (!c_.main_refused && !StartHost(main_, dir_ + "/host", {c_.host, GoodHost(c_.mode)}, &main_port)) return false;
    // 0 stays when there is no spare; SPARE_IPPORT is then left empty.
    int spare_port = 0;
    if (c_.spare && !StartHost(spare_, dir_ + "/spare", {GoodHost(c_.mode)}, &spare_port)) return false;
    main_port_ = std::to_string(main_port);
    spare_port_ = std::to_string(spare_port);
    std::string comm =
        "[CONF4]\r\nCOMM_MODE=" + std::to_string(c_.mode) + "\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" + main_port_ +
        "\r\nSPARE_IPPORT=" + (c_.spare ? "127.0.0.1:" + spare_port_ : std::string()) + "\r\nTIMEOUT=2\r\n";
    // The "|| Fail" form records the reason only when the write fails and still returns false.
    return WriteFile(platform::JoinPath(kit_, "comm.ini"), comm) || Fail("cannot write comm.ini");
  }

  bool StartPad() {
    // An empty script line means a good payment, tagged 01 for the first sale and 02 for the next.
    std::string first = c_.pad.empty() ? GoodPad(c_.mode, "01") : c_.pad;
    std::string next = c_.pad_after.empty() ? GoodPad(c_.mode, "02") : c_.pad_after;
    if (!WriteFile(platform::JoinPath(kit_, "pad-script.txt"), first + "\n" + next + "\n")) {
      return Fail("cannot write the pad's script");
    }
    // The pad writes pad-ready once it is listening, and link_test shapes its answer to every link
    // test during the cell.
    std::vector<std::string> args = {"--link",          testkit::PadLink(port_),  //
                                     "--port-file",     "pad-ready",              //
                                     "--script",        "pad-script.txt",         //
                                     "--log",           "pad.log",                //
                                     "--link-test",     c_.link_test,             //
                                     "--reply-timeout", "10",                     //
                                     "--idle-exit",     "120",                    //
                                     "--quiet"};
    if (!pad_.Start(p_.pinpadsim, args, kit_)) return Fail("cannot start " + p_.pinpadsim);
    return WaitForFile(platform::JoinPath(kit_, "pad-ready"), 20000) || Fail("the PIN pad simulator did not start");
  }

  // Starts a good host for the next sale and points comm.ini at it by rewriting only the
  // SERVER_PORT line written earlier.
  bool HostBack() {
    int port = 0;
    if (!StartHost(main_, dir_ + "/host", {GoodHost(c_.mode)}, &port)) return false;
    std::string path = platform::JoinPath(kit_, "comm.ini");
    std::string comm = ReadFile(path);
    size_t at = comm.find("SERVER_PORT=" + main_port_ + "\r\n");
    if (at == std::string::npos) return Fail("comm.ini lost its SERVER_PORT");
    // 12 is the length of "SERVER_PORT=". With main_port_ "1", the replaced text is
    // "SERVER_PORT=1" and the line's CRLF stays in place.
    comm.replace(at, 12 + main_port_.size(), "SERVER_PORT=" + std::to_string(port));
    main_port_ = std::to_string(port);
    return WriteFile(path, comm) || Fail("cannot write comm.ini");
  }

  // The second pad listens on port_ + 5 and carries a single good payment tagged 02.
  bool StartSecondPad() {
    if (!WriteFile(platform::JoinPath(kit_, "pad2-script.txt"), GoodPad(c_.mode, "02") + "\n")) {
      return Fail("cannot write the second pad's script");
    }
    std::vector<std::string> args = {"--link",          testkit::PadLink(port_ + 5),  //
                                     "--port-file",     "pad2-ready",                 //
                                     "--script",        "pad2-script.txt",            //
                                     "--log",           "pad2.log",                   //
                                     "--reply-timeout", "10",                         //
                                     "--idle-exit",     "120",                        //
                                     "--quiet"};
    if (!pad2_.Start(p_.pinpadsim, args, kit_)) return Fail("cannot start " + p_.pinpadsim);
    return WaitForFile(platform::JoinPath(kit_, "pad2-ready"), 20000) || Fail("the second pad did not start");
  }

  bool PrepareEnv() {
    std::string lpt = platform::JoinPath(kit_, "LPT1");
    switch (c_.env) {
      case Env::kNone: break;
      case Env::kPrinterMissing:
#if !defined(_WIN32)
        // A symbolic link to a path that does not exist, so LPT1 is present but cannot be opened.
        if (symlink((dir_ + "/no-such-printer").c_str(), lpt.c_str()) != 0) return Fail("cannot link LPT1");
#endif
        break;
      case Env::kPrinterHung:
#if !defined(_WIN32)
      {
        // A FIFO whose reader takes nothing, filled to the brim.
        if (mkfifo(lpt.c_str(), 0600) != 0) return Fail("cannot make the printer FIFO");
        // The non-blocking reader is opened first, because a non-blocking open for writing fails
        // on a FIFO that has no reader; the reader is kept open but never read, and is closed in
        // the destructor.
        fifo_read_ = open(lpt.c_str(), O_RDONLY | O_NONBLOCK);
        int w = open(lpt.c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo_read_ < 0 || w < 0) return Fail("cannot open the printer FIFO");
        char block[4096];
        std::memset(block, 'x', sizeof block);
        // Whole blocks stop fitting first; the single-byte writes then fill the space that is
        // left, so the FIFO accepts nothing more.
        while (write(w, block, sizeof block) > 0) {
        }
        while (write(w, block, 1) > 0) {
        }
        close(w);
      }
#endif
      break;
      // One whole 288-byte record tagged EARLIER1; preloaded_ = 1 makes Check leave it out of the
      // first sale's count.
      case Env::kFull: {
        // One whole record already there: the next one cannot fit whole.
        std::string r(kRecord, ' ');
        r.replace(0, 8, "EARLIER1");
        preloaded_ = 1;
        return WriteFile(platform::JoinPath(kit_, "tradelog"), r) || Fail("cannot write tradelog");
      }
      case Env::kReadOnlyJournal: return WriteFile(platform::JoinPath(kit_, "tradelog"), "") || true;
      case Env::kReadOnlySlip: return WriteFile(platform::JoinPath(kit_, "receipt.txt"), "") || true;
      case Env::kReadOnlyPosIni:
      case Env::kReadOnlyCommIni: break;
    }
    return true;
  }

  // The value passed to the sale process as its ENV argument; kNone and both printer faults pass
  // nothing, because PrepareEnv already set them up.
  std::string EnvArg() const {
    switch (c_.env) {
      case Env::kFull: return "full";
      case Env::kReadOnlyJournal: return "ro:tradelog";
      case Env::kReadOnlySlip: return "ro:receipt.txt";
      case Env::kReadOnlyPosIni: return "ro:pos.ini";
      case Env::kReadOnlyCommIni: return "ro:comm.ini";
      default: return "";
    }
  }

  // Polled while the first sale runs: with kill_at_host, any logged request triggers it, otherwise
  // the kill_on text showing up in pad.log does.
  bool KillDue() const {
    if (c_.kill_at_host) return !ReadFile(dir_ + "/host/requests.log").empty();
    return !c_.kill_on.empty() && ReadFile(platform::JoinPath(kit_, "pad.log")).find(c_.kill_on) != std::string::npos;
  }

  // One sale in a new process; false when it could not be made. `killed`
  // tells whether the matrix killed it.
  bool Sale(const char* amount, const std::string& env, bool may_kill, std::string* code, std::string* text,
            bool* killed) {
    // The response file is named after the amount, for example response-000000000101, so the two
    // sales never overwrite each other's record.
    std::string out = platform::JoinPath(dir_, std::string("response-") + amount);
    std::vector<std::string> args = {"--sale", kit_, till_, amount, out};
    if (!env.empty()) args.push_back(env);
    testkit::Process child;
    if (!child.Start(p_.self, args, till_)) return Fail("cannot start a sale process");
    *killed = false;
    int status = 0;
    // Polls the child every 20 ms; waited adds up those pauses, so the limit is reached after
    // about 15000 polls.
    for (int waited = 0;; waited += 20) {
      if (std::optional<int> code = child.Wait(0)) {
        status = *code;
        break;
      }
      // A killed sale counts as made: the code is "--" and no response file is read.
      if (may_kill && KillDue()) {
        child.Kill();
        *killed = true;
        *code = "--";
        return true;
      }
      // A sale that outlives the engine's own limits is treated as a hung till, which counts as a
      // failure, not a skip.
      if (waited > kSaleLimitMs) {
        child.Kill();
        return Fail(std::string("sale ") + amount + " still running after " + std::to_string(kSaleLimitMs / 1000) +
                    " s");
      }
      platform::SystemClock()->SleepMs(20);
    }
    // SaleMain exits with 77 when it cannot apply the ENV argument, so the cell is skipped on this
    // machine.
    if (status == 77) {
      o_.skipped = true;
      return Fail("this machine cannot put the sale under " + env);
    }
    std::string r = ReadFile(out);
    // Only a clean exit that left exactly one BankResponse counts as a finished sale.
    if (status != 0 || r.size() != sizeof(records::BankResponse)) {
      return Fail(std::string("sale ") + amount + " ended with status " + std::to_string(status) + " and " +
                  std::to_string(r.size()) + " response bytes");
    }
    const auto* resp = reinterpret_cast<const records::BankResponse*>(r.data());
    // The code is the record's two bytes as they stand; the text has its trailing spaces and NULs
    // trimmed.
    code->assign(resp->resp_code, 2);
    text->assign(resp->resp_chin, sizeof resp->resp_chin);
    *text = testkit::Trimmed(*text, std::string_view(" \0", 2));
    // An approval for an amount other than the one requested is noted and breaks promise e.
    if (std::string(resp->amount, 12) != amount && *code == "00") {
      o_.why.push_back(std::string("sale ") + amount + " approved for " + std::string(resp->amount, 12));
      o_.held[4] = false;
    }
    return true;
  }

  // A missing journal counts as 0 bytes, since FileSize returned a negative value.
  int64_t JournalSize() const {
    int64_t n = platform::FileSize(platform::JoinPath(kit_, "tradelog"));
    return n < 0 ? 0 : n;
  }

  // Runs the faulty sale, takes the snapshots Check needs, adjusts the surroundings when the cell
  // asks for it, then runs the good sale.
  void Sales() {
    const bool hangs_up =
        c_.pad.find("hangup") != std::string::npos || c_.link_test.find("hangup") != std::string::npos;
    std::string ready = platform::JoinPath(kit_, "pad-ready");
    // Removing pad-ready means WaitForFile succeeds only after the pad writes it again following
    // its hang-up.
    if (hangs_up) platform::RemoveFile(ready);
    // Only the first sale may be killed, and only when the cell names a kill trigger.
    bool ok = Sale(kFirstAmount, EnvArg(), !c_.kill_on.empty() || c_.kill_at_host, &o_.code, &o_.text, &killed_);
    if (!ok) return;
    if (hangs_up && !WaitForFile(ready, 30000)) {
      Fail("the pad did not come back after its hang-up");
      return;
    }
    // The pad log and journal size are captured here, so Check can tell the first sale apart from
    // the second.
    pad_log_first_ = ReadFile(platform::JoinPath(kit_, "pad.log"));
    journal_after_first_ = JournalSize();
    // The second pad and the returning host appear only between the sales, so only the next sale
    // can find them.
    if (c_.second_pad && !StartSecondPad()) return;
    if (c_.host_back && !HostBack()) return;
    std::string text;
    bool killed = false;
    // The next sale runs with no ENV and no kill, and its text is not kept.
    if (!Sale(kNextAmount, "", false, &o_.next, &text, &killed)) return;
  }

  // The note is prefixed with the promise's letter: which 0 gives "a: ...".
  void Broke(int which, const std::string& why) {
    o_.held[which] = false;
    o_.why.push_back(std::string(1, static_cast<char>('a' + which)) + ": " + why);
  }

  void Check() {
    // a: one copy of each payment request at most, all hosts together.
    std::string logs = ReadFile(dir_ + "/host/requests.log") + ReadFile(dir_ + "/spare/requests.log");
    // Each tag is counted across both hosts' logs together, so a request resent to the spare
    // counts as a second copy.
    for (const char* tag : {"01", "02"}) {
      int n = Copies(logs, tag);
      if (n > 1) Broke(0, "request " + std::string(tag) + " reached the hosts " + std::to_string(n) + " times");
    }
    // b: an approval of the pad reaches the till as one or as the redo.
    bool pad_approved = false;
    size_t pos = 0;
    // The pad approved when a "tx " line of the first sale shows an ACK with code 00 or a 0x55
    // frame.
    while (pos < pad_log_first_.size()) {
      size_t end = pad_log_first_.find('\n', pos);
      if (end == std::string::npos) end = pad_log_first_.size();
      std::string line = pad_log_first_.substr(pos, end - pos);
      pos = end + 1;
      if (line.rfind("tx ", 0) != 0) continue;
      if (line.find(" ack code=00") != std::string::npos || line.find(" path=55 ") != std::string::npos) {
        pad_approved = true;
      }
    }
    pad_approved_ = pad_approved;
    // A killed sale is exempt because the till received no answer at all.
    if (pad_approved && !killed_ && o_.code != "00" && !(o_.code == kRedoCode && o_.text == kRedoText)) {
      Broke(1, "the pad approved, the till got " + o_.code + " " + GbkToUtf8(o_.text));
    }
    // c: whole records, one per approved sale (a killed sale may or may
    // not have written its own; one the fault kept out of the journal is
    // logged by the engine).
    int64_t end_size = JournalSize();
    // Both the size after the first sale and the final size must hold whole records.
    for (int64_t size : {journal_after_first_, end_size}) {
      if (size % kRecord != 0) Broke(2, "the journal holds " + std::to_string(size) + " bytes");
    }
    // Example: kFull with 576 bytes after the first sale gives 576 / 288 - 1 = 1 record for the
    // first sale.
    int64_t first = journal_after_first_ / kRecord - preloaded_;
    int64_t next = (end_size - journal_after_first_) / kRecord;
    bool journal_fault = c_.env == Env::kFull || c_.env == Env::kReadOnlyJournal;
    int64_t want = o_.code == "00" ? 1 : 0;
    // A killed sale may leave 0 or 1 records; a full or read-only journal may lose the record but
    // may not add one; otherwise the count must match the approval exactly.
    if (killed_ ? first > 1 : (journal_fault ? first > want : first != want)) {
      Broke(2, std::to_string(first) + " journal records for the faulty sale");
    }
    // The next sale must add exactly one record if it was approved, and none otherwise.
    if (next != (o_.next == "00" ? 1 : 0)) Broke(2, std::to_string(next) + " journal records for the next sale");
    // d: the configuration files whole and readable.
    std::string pos_ini = ReadFile(platform::JoinPath(kit_, "pos.ini"));
    // Each key must be present and non-empty, and unchanged from pos_before_ unless the engine may
    // rewrite it.
    for (const char* key : {"PrintReportType", "PIN_COM", "TERM_ID", "MCHT_ID", "PACK_TYPE", "TPDU",
                            "COMM_TIMEOUT_OTHER", "LoginDate", "gbIssignon", "SettleDate"}) {
      bool found = false;
      std::string v = IniValue(pos_ini, key, &found);
      bool found_before = false;
      std::string was = IniValue(pos_before_, key, &found_before);
      // The engine writes the sign-on state and the port it found the pad on.
      bool may_change = std::strcmp(key, "LoginDate") == 0 || std::strcmp(key, "gbIssignon") == 0 ||
                        (std::strcmp(key, "PIN_COM") == 0 && std::atoi(v.c_str()) >= 1 && std::atoi(v.c_str()) <= 10);
      // PIN_COM may change only to a value from 1 to 10; any other value fails here as a change.
      if (!found || v.empty() || (!may_change && v != was)) Broke(3, std::string("pos.ini ") + key + "=[" + v + "]");
    }
    std::string comm = ReadFile(platform::JoinPath(kit_, "comm.ini"));
    // comm.ini keys need only be present and non-empty, because HostBack rewrites SERVER_PORT.
    for (const char* key : {"COMM_MODE", "SERVER_IP", "SERVER_PORT", "TIMEOUT"}) {
      bool found = false;
      std::string v = IniValue(comm, key, &found);
      if (!found || v.empty()) Broke(3, std::string("comm.ini ") + key + "=[" + v + "]");
    }
    bool found = false;
    std::string server = IniValue(comm, "SERVER_PORT", &found);
    // SERVER_PORT must still name the main host's current port or the spare's port.
    if (server != main_port_ && server != spare_port_) Broke(3, "comm.ini SERVER_PORT=[" + server + "]");
    // e: the next sale.
    if (o_.next != "00") Broke(4, "the next sale got " + o_.next);
    // f: no full card number in the kit's logs: not in a line, and not in
    // a dump read as bytes and as text with its rows joined.
    for (const char* log : {"vekrdx.log", "hostlink.log", "vekips.log"}) {
      // WhereCardShows returns an empty string when the card number appears nowhere, and otherwise
      // says where it was found.
      const std::string where = dumptest::WhereCardShows(ReadFile(platform::JoinPath(kit_, log)), kCard);
      if (!where.empty()) Broke(5, std::string("the card number in ") + log + ", " + where);
    }
  }

  // References: the Cell and Paths must outlive the run, as they do in RunCell.
  const Cell& c_;
  const Paths& p_;
  const int port_;
  const std::string dir_, kit_, till_;
  Outcome o_;
  testkit::Process pad_, pad2_, main_, spare_;
  std::string main_port_, spare_port_;
  std::string pos_before_;
  std::string pad_log_first_;
  // Sizes and counts are taken by Sales and read by Check.
  int64_t journal_after_first_ = 0;
  int64_t preloaded_ = 0;
  bool killed_ = false;
  bool pad_approved_ = false;
#if !defined(_WIN32)
  int fifo_read_ = -1;

 public:
  // Closes the FIFO's reader only after the cell has ended, so the printer stays hung for the
  // whole run.
  ~CellRun() {
    if (fifo_read_ >= 0) close(fifo_read_);
  }
#endif
};

}  // namespace

// True only when none of the six promises a..f was broken.
bool Outcome::AllHeld() const {
  for (bool h : held) {
    if (!h) return false;
  }
  return true;
}

// The run lives only for this call, so its folder name and processes are its own.
Outcome RunCell(const Cell& cell, const Paths& paths, int port) {
  CellRun run(cell, paths, port);
  return run.Go();
}

// Exit codes: 2 for bad arguments, 77 when the ENV cannot be applied, 3 and 4 when the library or
// AllinOne cannot be loaded, 5 when the response cannot be written, and 0 otherwise.
int SaleMain(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "--sale KIT TILL AMOUNT OUT [ENV]\n");
    return 2;
  }
  // argv[1] is the "--sale" switch, so the kit folder starts at argv[2].
  std::string kit = argv[2], till = argv[3], amount = argv[4], out = argv[5];
  std::string env = argc > 6 ? argv[6] : "";
  // On Windows, ApplySaleEnv accepts only an empty ENV, so any fault that needs limits or mounts
  // ends here with 77.
  if (!ApplySaleEnv(env, kit)) return 77;
  std::string path = platform::JoinPath(kit, VEK_SHLIB_PREFIX "allgate" VEK_SHLIB_SUFFIX);
  void* library = platform::OpenLibrary(path);
  if (library == nullptr) return 3;
  auto allinone = reinterpret_cast<AllinOneFn>(platform::FindSymbol(library, "AllinOne"));
  if (allinone == nullptr) return 4;
  // The request is filled with spaces, then given fixed till and operator fields, transaction type
  // 000 and the amount.
  records::BankRequest q;
  std::memset(&q, ' ', sizeof q);
  std::memcpy(q.posid, "POS01   ", 8);
  std::memcpy(q.operid, "001     ", 8);
  std::memcpy(q.trans, "000", 3);
  // At most 12 bytes of the amount are copied; a shorter amount leaves spaces after it.
  std::memcpy(q.amount, amount.data(), amount.size() < 12 ? amount.size() : 12);
  records::BankResponse resp;
  std::memset(&resp, ' ', sizeof resp);
  // The engine runs with the till folder as its current directory.
  platform::ChangeDirectory(till);
  allinone(reinterpret_cast<const char*>(&q), reinterpret_cast<char*>(&resp));
  platform::CloseLibrary(library);
  // The response goes out after the kit's files: written where the
  // "full" limit does not reach it (it is smaller than the limit).
  return WriteFile(out, std::string(reinterpret_cast<const char*>(&resp), sizeof resp)) ? 0 : 5;
}

// Twelve columns: the six promise columns a..f sit between the next sale and the notes.
std::string MarkdownHeader() {
  return "| step | fault | mode | response | next sale | a | b | c | d | e | f | notes |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
}

std::string MarkdownRow(const Cell& cell, const Outcome& o) {
  std::string row = "| " + cell.step + " | " + cell.fault + " | " + std::to_string(cell.mode) + " | ";
  // A skipped cell shows dashes for both responses, six empty promise cells, and its first reason
  // as the note.
  if (o.skipped) return row + "— | — | | | | | | | " + (o.why.empty() ? "" : o.why[0]) + " |\n";
  std::string text = GbkToUtf8(o.text);
  row += o.code + (text.empty() ? "" : " " + text) + " | " + o.next + " | ";
  // Each held flag fills one of the six promise columns, in a..f order.
  for (bool h : o.held) row += std::string(h ? "ok" : "**broken**") + " | ";
  std::string notes;
  for (const std::string& w : o.why) notes += (notes.empty() ? "" : "; ") + w;
  return row + notes + " |\n";
}

}  // namespace faultmatrix
