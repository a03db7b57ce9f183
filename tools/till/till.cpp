// till: a minimal till program. It loads allgate from the kit folder as
// till software does, sends one BankRequest through AllinOne and shows the
// BankResponse readably (UTF-8), followed by the sign slip when the call
// wrote one.
#include <dlfcn.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <allgate.h>

#include "records/bank_records.h"
#include "records/pos_ini.h"
#include "amount.h"
#include "command_line.h"
#include "common/ini.h"
#include "common/text.h"

namespace {

const char kHelp[] =
    "Usage: till --trans CODE [OPTION]...\n"
    "A minimal till: loads allgate (liballgate.so) from the kit folder, calls\n"
    "AllinOne with one request and prints the response's fields as UTF-8 text,\n"
    "then the sign slip when the call wrote one (giCARDPRT of the kit's pos.ini,\n"
    "./receipt.txt by default).\n"
    "\n"
    "Options (\"--opt V\" or \"--opt=V\"):\n"
    "  --kit DIR          folder of liballgate.so and the kit (default: .)\n"
    "  --trans CODE       transaction code of transtype.ini (000 sale, 001 void,\n"
    "                     002 refund, 003 balance, 005 sign-on, 006 settlement,\n"
    "                     008 sign-off, 992 detail list; xxx: cancelled)\n"
    "  --amount YUAN      amount in yuan, e.g. 123.45 (default 0)\n"
    "  --posid TEXT       till number (8 characters, default POS01)\n"
    "  --operid TEXT      operator number (8 characters, default 001)\n"
    "  --old-date D       YYYYMMDD of the transaction a void or refund refers to\n"
    "  --old-ref TEXT     its reference number (12 characters)\n"
    "  --old-trace TEXT   its trace number (6 characters)\n"
    "  --lrc TEXT         check value, returned unchanged (3 characters)\n"
    "  --lumo TEXT        bill-payment code (50 characters)\n"
    "  --raw              also print the 172 response bytes as they came\n"
    "  --no-slip          do not print the sign slip\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 when the response code is 00, 1 for any other response,\n"
    "2 for a bad command line or when allgate cannot be loaded.\n"
    "\n"
    "Example:\n"
    "  till --kit kit --trans 000 --amount 123.45\n";

// GBK bytes as UTF-8; bytes that do not convert are shown as '?'.
std::string Utf8(const std::string& gbk) {
  // When the converter cannot be opened the bytes are returned unconverted.
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
  std::string out;
  char buf[256];
  char* in = const_cast<char*>(gbk.data());
  size_t in_left = gbk.size();
  // Each round converts into the 256-byte buffer and keeps what was written; E2BIG only means the
  // buffer filled, so the loop goes round again with the rest.
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, o - buf);
    // Any other error skips one input byte and shows '?', so every round advances and the loop
    // ends.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out.push_back('?');
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

// Fills a blank-padded field with `text` (cut to the field).
void Put(char* field, size_t width, const std::string& text) { common::SetBlankField(field, width, text); }

// Fields are fixed-width and not NUL-terminated, so exactly `width` bytes are taken, padding
// included.
std::string Slice(const char* field, size_t width) { return std::string(field, width); }

// Existence, modification time and size, compared as a whole to tell whether a file was written
// between two calls to Stamp.
struct FileStamp {
  bool exists = false;
  struct timespec mtime = {};
  off_t size = 0;
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && size == o.size;
  }
};

FileStamp Stamp(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    s.exists = true;
    s.mtime = st.st_mtim;
    s.size = st.st_size;
  }
  return s;
}

// giCARDPRT of the kit's pos.ini names the slip; a missing or blank value keeps ./receipt.txt.
std::string SlipPath(const std::string& kit) {
  char value[common::kCfgValueMax + 1];
  std::string path = "./receipt.txt";
  if (common::HLP_GetCfgItem((kit + "/" + records::kPosIni).c_str(), records::kPosSection, "giCARDPRT", value) ==
      common::kCfgOk) {
    common::TrimSpaces(value);
    if (value[0] != '\0') path = value;
  }
  // Backslashes become slashes, so ".\slips\r.txt" ends up as "<kit>/slips/r.txt".
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // path is never empty here, as neither the default nor a blank value gets in; an absolute path
  // is used as it is, a relative one is taken from the kit folder after its leading "./" pieces
  // are removed.
  if (path[0] == '/') return path;
  while (path.rfind("./", 0) == 0) path = path.substr(2);
  return kit + "/" + path;
}

void PrintSlip(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 20)) bytes.append(buf, n);
  std::fclose(f);
  std::printf("---------------- sign slip (%s) ----------------\n", path.c_str());
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
    // A last line without '\n' ends at the file's end; start then passes bytes.size() and the loop
    // stops.
    start = end + 1;
    // Printer control lines: large print, normal print, pause.
    if (line.rfind("BIG", 0) == 0 || line.rfind("NORMAL", 0) == 0 || line.rfind("PAUSE", 0) == 0) continue;
    std::printf("  %s\n", Utf8(line).c_str());
  }
  std::printf("--------------------------------------------------\n");
}

// The response's fields, one a line; the amount also in yuan.
void PrintResponse(const records::BankResponse& r) {
  // Each field is sliced at its width in the BankResponse layout; resp_chin is the only field
  // converted from GBK.
  struct Row {
    const char* name;
    std::string value;
  } rows[] = {
      {"resp_code", Slice(r.resp_code, 2)},
      {"resp_chin", Utf8(Slice(r.resp_chin, 40))},
      {"amount", Slice(r.amount, 12)},
      {"card_no", Slice(r.card_no, 20)},
      {"bank_code", Slice(r.bank_code, 4)},
      {"mer_id", Slice(r.mer_id, 15)},
      {"ter_id", Slice(r.ter_id, 8)},
      {"batch_no", Slice(r.batch_no, 6)},
      {"trace_no", Slice(r.trace_no, 6)},
      {"refdata", Slice(r.refdata, 12)},
      {"authcode", Slice(r.authcode, 6)},
      {"txndate", Slice(r.txndate, 4)},
      {"txntime", Slice(r.txntime, 6)},
      {"settle_date", Slice(r.settle_date, 4)},
      {"lrc", Slice(r.lrc, 3)},
      {"Y_amount", Slice(r.Y_amount, 12)},
      {"YH_amount", Slice(r.YH_amount, 12)},
  };
  for (const Row& row : rows) {
    std::string yuan_text;
    // The yuan form is added only when FenToYuan changed the value, that is when amount is 12
    // digits; a blank or garbled amount is shown alone.
    if (std::strcmp(row.name, "amount") == 0 && till::FenToYuan(row.value) != row.value) {
      // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, a false
      // positive inside libstdc++) on " " + string + " yuan".
      yuan_text = " ";
      yuan_text += till::FenToYuan(row.value);
      yuan_text += " yuan";
    }
    std::printf("  %-12s [%s]%s\n", row.name, row.value.c_str(), yuan_text.c_str());
  }
}

}  // namespace

// Builds one BankRequest from the command line, calls AllinOne once, prints the response and then
// the slip if the call wrote it.
int main(int argc, char** argv) {
  std::string kit = ".", trans, yuan = "0", posid = "POS01", operid = "001", old_date, old_ref, old_trace, lrc = "000",
              lumo, fen;
  bool raw = false, no_slip = false;
  // Each option writes straight into the variables above, which keep their defaults when the
  // option is absent.
  const std::vector<simcommon::Option> options = {
      simcommon::TextOption("--kit", &kit),         simcommon::TextOption("--trans", &trans),
      simcommon::TextOption("--amount", &yuan),     simcommon::TextOption("--posid", &posid),
      simcommon::TextOption("--operid", &operid),   simcommon::TextOption("--old-date", &old_date),
      simcommon::TextOption("--old-ref", &old_ref), simcommon::TextOption("--old-trace", &old_trace),
      simcommon::TextOption("--lrc", &lrc),         simcommon::TextOption("--lumo", &lumo),
      simcommon::FlagOption("--raw", &raw),         simcommon::FlagOption("--no-slip", &no_slip),
  };
  // The check runs after parsing and is what fills fen; a status of 0 or more ends the program
  // with it, and only a negative one goes on to the call.
  const int status = simcommon::ReadCommandLine(argc, argv, options, kHelp, simcommon::Console("till"), [&] {
    if (trans.size() != 3) return std::string("--trans takes a code of 3 characters");
    if (!till::YuanToFen(yuan, &fen)) return "bad --amount " + yuan + " (yuan, e.g. 123.45)";
    return std::string();
  });
  if (status >= 0) return status;

  records::BankRequest q;
  // The request starts all blanks, so fields left unset reach AllinOne as spaces.
  std::memset(&q, ' ', sizeof q);
  Put(q.posid, sizeof q.posid, posid);
  Put(q.operid, sizeof q.operid, operid);
  Put(q.trans, sizeof q.trans, trans);
  Put(q.amount, sizeof q.amount, fen);
  Put(q.old_date, sizeof q.old_date, old_date);
  Put(q.old_reference, sizeof q.old_reference, old_ref);
  Put(q.old_trace, sizeof q.old_trace, old_trace);
  Put(q.lrc, sizeof q.lrc, lrc);
  Put(q.lumoCode, sizeof q.lumoCode, lumo);

  const std::string lib_path = kit + "/liballgate.so";
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not during the
  // sale; RTLD_LOCAL keeps allgate's symbols out of the global namespace.
  void* lib = dlopen(lib_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "till: cannot load %s: %s\n", lib_path.c_str(), dlerror());
    return 2;
  }
  auto allinone = reinterpret_cast<AllinOneFn>(dlsym(lib, "AllinOne"));
  if (allinone == nullptr) {
    std::fprintf(stderr, "till: %s has no AllinOne\n", lib_path.c_str());
    dlclose(lib);
    return 2;
  }

  // The stamp is taken before the call, so a slip left by an earlier run is not printed again.
  const std::string slip_path = SlipPath(kit);
  const FileStamp before = Stamp(slip_path);
  records::BankResponse r;
  // Zeroed so that fields the call does not write hold zeros, not stack contents.
  std::memset(&r, 0, sizeof r);
  allinone(reinterpret_cast<const char*>(&q), reinterpret_cast<char*>(&r));
  // The library is unloaded right after the call; the response lives in this frame and stays
  // readable.
  dlclose(lib);

  std::printf("== %s %s yuan ==\n", trans.c_str(), till::FenToYuan(fen).c_str());
  PrintResponse(r);
  if (raw) std::printf("  %-12s [%s]\n", "raw", Utf8(std::string(reinterpret_cast<char*>(&r), sizeof r)).c_str());

  // A slip that did not exist before the call and exists after it also counts as changed.
  if (!no_slip && !(Stamp(slip_path) == before)) PrintSlip(slip_path);
  std::fflush(stdout);
  // Only response code 00 gives exit status 0; any other code gives 1.
  return std::memcmp(r.resp_code, "00", 2) == 0 ? 0 : 1;
}
