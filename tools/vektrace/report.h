// vektrace's outputs: the text report and the self-contained HTML page.
#ifndef VEK_TOOLS_VEKTRACE_REPORT_H_
#define VEK_TOOLS_VEKTRACE_REPORT_H_

#include <string>
#include <vector>

#include "calls.h"

namespace vektrace {

struct Selection {
  long long call = 0;    // only this call (from 1), 0 all
  std::string from, to;  // stamp prefixes or hh:mm[:ss] digits, "" open
  bool flagged = false;  // only flagged calls
};

// Whether a call passes the selection.
bool Selected(const Call& c, const Selection& s);

// "2026-12-13 10:00:05" of a 14- or 12-digit stamp; the digits as they are
// otherwise.
std::string ShowStamp(const std::string& stamp);

// The summary of all calls, then a block per selected call, in the log's
// encoding (GBK).
std::string TextReport(const std::vector<Call>& calls, const Selection& s, size_t junk);

// One HTML page in UTF-8, as its head declares: summary table and a
// timeline of pad, kit and host lanes per selected call.
std::string HtmlReport(const std::vector<Call>& calls, const Selection& s);

}  // namespace vektrace

#endif  // VEK_TOOLS_VEKTRACE_REPORT_H_
