// What vekcheck found: one finding per check, in the order they ran.
#ifndef VEK_TOOLS_VEKCHECK_CHECK_H_
#define VEK_TOOLS_VEKCHECK_CHECK_H_

#include <string>
#include <vector>

namespace vekcheck {

enum class Status { kOk, kWarn, kFail };

struct Finding {
  Status status = Status::kOk;
  std::string check;  // short name of the check: "pos.ini", "pad", "host"
  std::string found;  // what was found
  std::string todo;   // what to do about it ("" when nothing)
};

// Where and how to check, from the command line.
struct Options {
  std::string dir = ".";  // the till's folder
  std::string ca_file;    // CA certificate (PEM) for the TLS check
  int connect_ms = 3000;  // per host address
  bool json = false;
  std::string html_file;
};

class Findings {
 public:
  void Add(Status status, std::string check, std::string found, std::string todo = "") {
    list_.push_back({status, std::move(check), std::move(found), std::move(todo)});
  }
  const std::vector<Finding>& list() const { return list_; }
  bool AnyFail() const {
    for (const Finding& f : list_)
      if (f.status == Status::kFail) return true;
    return false;
  }

 private:
  std::vector<Finding> list_;
};

// The checks, each run in the till's folder (the current directory).
void CheckConfig(Findings& out);
void CheckKitFiles(Findings& out);
void CheckPad(Findings& out);
void CheckHost(const Options& opt, Findings& out);
void CheckHousekeeping(Findings& out);

// Output.
const char* StatusName(Status s);
std::string TextReport(const Findings& f);
std::string JsonReport(const Findings& f);
std::string HtmlReport(const Findings& f);

}  // namespace vekcheck

#endif  // VEK_TOOLS_VEKCHECK_CHECK_H_
