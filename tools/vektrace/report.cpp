/*
 * Turns parsed calls into a plain-text report and an HTML page. Both walk the call list, pass each
 * call through Selected, and render stamps, labels and results through the same helpers.
 * TextReport first tallies every call by label and by result and lists every flag, whatever the
 * selection, then writes one block per selected call with seconds between events. HtmlReport
 * builds a summary table that links to per-call blocks, lays each call's events on a four-column
 * grid, escapes the log's text, and converts the finished page from GBK to UTF-8.
 */
#include "report.h"

#include <map>

#include "platform/charset.h"

namespace vektrace {

namespace {

// Keeps only ASCII digits, so a bound written "10:00" or "10:00:05" becomes "1000" or "100005".
std::string Digits(const std::string& s) {
  std::string d;
  for (char c : s) {
    if (c >= '0' && c <= '9') d.push_back(c);
  }
  return d;
}

// The stamp's part that a TIME of `digits` compares with: time of day for
// up to six digits, else the stamp from its start.
std::string Comparable(const std::string& stamp, const std::string& digits) {
  // A stamp shorter than 12 gives "", which sorts below any non-empty bound. Such a call fails a
  // from bound but passes any to bound. For stamp "20261213100005", digits "1000" compare with
  // substr(8,4) = "1000", and digits "20261213" compare with substr(0,8).
  if (stamp.size() < 12) return "";
  if (digits.size() <= 6) return stamp.substr(8, digits.size());
  return stamp.substr(0, digits.size());
}

std::string Label(const Call& c) {
  // The label is also the summary's grouping key. A call without a transaction shows "engine" or
  // "?", and any name follows after a space.
  std::string s = c.trans.empty() ? std::string(c.engine_only ? "engine" : "?") : c.trans;
  if (!c.trans_name.empty()) s += " " + c.trans_name;
  return s;
}

std::string Result(const Call& c) {
  // Ended calls group by response code, or "--" if there is none, plus the return value, e.g. "00
  // (0)".
  if (!c.ended) return "never ended";
  std::string s = c.resp_code.empty() ? "--" : c.resp_code;
  if (c.ret) s += " (" + std::to_string(*c.ret) + ")";
  return s;
}

std::string Delta(const std::string& prev, const std::string& now) {
  const long long a = StampSeconds(prev);
  const long long b = StampSeconds(now);
  // Empty when the earlier stamp yields a negative value or the clock goes backwards. Values 36005
  // and 36012 give "+7s".
  if (a < 0 || b < a) return "";
  return "+" + std::to_string(b - a) + "s";
}

// Declared ahead so TimeOfDay, defined before it, can call it.
std::string ShowStampOf(const std::string& t);

std::string TimeOfDay(const std::string& stamp) {
  const std::string s = ShowStampOf(stamp);
  // ShowStamp's "2026-12-13 10:00:05" has its time from index 11. Shorter, unformatted stamps are
  // shown whole.
  return s.size() > 11 ? s.substr(11) : s;
}

// Each name is four characters wide so text columns line up. Any lane other than pad and host
// prints as "kit ".
const char* LaneName(Lane l) { return l == Lane::kPad ? "pad " : l == Lane::kHost ? "host" : "kit "; }

// Escapes the characters that matter in element text and in the double-quoted title attribute.
std::string Html(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '&': o += "&amp;"; break;
      case '"': o += "&quot;"; break;
      default: o.push_back(c);
    }
  }
  return o;
}

std::string ShowStampOf(const std::string& t) { return ShowStamp(t); }

}  // namespace

bool Selected(const Call& c, const Selection& s) {
  // A call number of 0 selects every call.
  if (s.call > 0 && static_cast<long long>(c.number) != s.call) return false;
  if (s.flagged && c.flags.empty()) return false;
  const std::string from = Digits(s.from);
  const std::string to = Digits(s.to);
  // Equal-length digit strings compare as numbers. With from "10:00", a call begun at 09:59 gives
  // "0959" < "1000" and is dropped.
  if (!from.empty() && Comparable(c.begin, from) < from) return false;
  if (!to.empty() && Comparable(c.begin, to) > to) return false;
  return true;
}

std::string ShowStamp(const std::string& t) {
  // Other lengths come back unchanged. "202612131000" becomes "2026-12-13 10:00", without seconds.
  if (t.size() != 14 && t.size() != 12) return t;
  std::string s =
      t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(8, 2) + ":" + t.substr(10, 2);
  if (t.size() == 14) s += ":" + t.substr(12, 2);
  return s;
}

// The maps keep keys sorted, so both tallies print alphabetically. junk is printed only when
// nonzero.
std::string TextReport(const std::vector<Call>& calls, const Selection& sel, size_t junk) {
  std::string o;
  std::map<std::string, int> by_type, by_result;
  size_t flagged = 0;
  for (const Call& c : calls) {
    ++by_type[Label(c)];
    ++by_result[Result(c)];
    if (!c.flags.empty()) ++flagged;
  }
  o += "vektrace: " + std::to_string(calls.size()) + " calls, " + std::to_string(flagged) + " flagged";
  if (junk > 0) o += ", " + std::to_string(junk) + " lines not read";
  o += "\n";
  o += "by transaction:\n";
  for (const auto& [k, n] : by_type) o += "  " + k + ": " + std::to_string(n) + "\n";
  o += "by result:\n";
  for (const auto& [k, n] : by_result) o += "  " + k + ": " + std::to_string(n) + "\n";
  if (flagged > 0) {
    o += "flagged:\n";
    for (const Call& c : calls) {
      for (const std::string& f : c.flags) {
        o += "  #" + std::to_string(c.number) + " " + ShowStamp(c.begin) + " " + Label(c) + ": " + f + "\n";
      }
    }
  }
  // Only this detailed part honours the selection.
  for (const Call& c : calls) {
    if (!Selected(c, sel)) continue;
    o += "\n== call #" + std::to_string(c.number) + " " + ShowStamp(c.begin);
    if (c.ended) o += " .. " + ShowStamp(c.end);
    o += "\n";
    o += "request: " + Label(c);
    if (!c.amount.empty()) o += ", amount " + WithYuan(c.amount);
    if (!c.lrc.empty()) o += ", lrc " + c.lrc;
    o += "\n";
    for (const std::string& f : c.first_ran) o += "ran first: " + f + "\n";
    std::string prev;
    for (const Event& e : c.events) {
      // The first event has no delta. prev moves only on stamps StampSeconds can read, so after an
      // unreadable stamp the next delta is measured from the last readable one.
      std::string d = prev.empty() ? "" : Delta(prev, e.stamp);
      if (StampSeconds(e.stamp) >= 0) prev = e.stamp;
      // Pads or cuts the delta to six characters so the lane names align.
      d.resize(6, ' ');
      o += "  " + d + " " + LaneName(e.lane) + "  " + e.what + "\n";
      for (const std::string& x : e.details) o += "                 " + x + "\n";
    }
    if (c.ended) {
      o += "end: ";
      if (c.ret) o += "return " + std::to_string(*c.ret) + ", ";
      o += "response " + (c.resp_code.empty() ? std::string("--") : c.resp_code);
      if (!c.resp_text.empty()) o += " " + c.resp_text;
      o += "\n";
    } else {
      o += "end: none, last step: " + c.last_step + "\n";
    }
    o += "for the cashier: " + c.meaning + "\n";
    // A negative journal value means nothing was reported; 0 means the write failed.
    if (c.journal >= 0) o += std::string("journal: ") + (c.journal ? "written" : "write failed") + "\n";
    if (!c.slip.empty()) {
      if (!c.slip_source.empty()) o += "slip from: " + c.slip_source + "\n";
      o += "slip: " + c.slip + "\n";
    }
    for (const std::string& f : c.flags) o += "FLAG: " + f + "\n";
  }
  return o;
}

// Unlike the text report, the summary table lists only selected calls.
std::string HtmlReport(const std::vector<Call>& calls, const Selection& sel) {
  std::string o =
      "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>vektrace</title>\n<style>\n"
      "body{font-family:sans-serif;margin:1em;background:#fafafa}\n"
      "table.sum{border-collapse:collapse}table.sum td,table.sum th{border:1px solid #bbb;padding:2px 8px}\n"
      "tr.flagged{background:#fdd}\n"
      ".call{border:1px solid #999;margin:1em 0;padding:.5em;background:#fff}\n"
      ".call.flagged{border:2px solid #c00}\n"
      ".flag{color:#c00;font-weight:bold}\n"
      ".tl{display:grid;grid-template-columns:6em 1fr 1fr 1fr;gap:2px 0}\n"
      ".hd{font-weight:bold;border-bottom:1px solid #999}\n"
      ".ev{padding:2px 4px;font-size:90%}\n"
      ".ev details{display:inline}\n"
      ".pad{grid-column:2}.kit{grid-column:3}.host{grid-column:4}\n"
      ".arrow-l{grid-column:2/4;text-align:left;border-bottom:2px solid #36c}\n"
      ".arrow-r{grid-column:2/4;text-align:right;border-bottom:2px solid #393}\n"
      ".arrow-h{grid-column:3/5;text-align:center;border-bottom:2px solid #a60}\n"
      ".t{grid-column:1;color:#666;font-size:85%}\n"
      "</style></head><body>\n<h1>vektrace</h1>\n";
  o += "<table class=\"sum\" id=\"summary\"><tr><th>#</th><th>time</th><th>transaction</th><th>result</th>"
       "<th>for the cashier</th><th>flags</th></tr>\n";
  for (const Call& c : calls) {
    if (!Selected(c, sel)) continue;
    const bool f = !c.flags.empty();
    // The number links to the id "call<number>" that the block further down carries.
    o += std::string("<tr") + (f ? " class=\"flagged\"" : "") + "><td><a href=\"#call" + std::to_string(c.number) +
         "\">" + std::to_string(c.number) + "</a></td><td>" + Html(ShowStamp(c.begin)) + "</td><td>" + Html(Label(c)) +
         "</td><td>" + Html(Result(c)) + " " + Html(c.resp_text) + "</td><td>" + Html(c.meaning) + "</td><td>";
    for (const std::string& x : c.flags) o += "<div class=\"flag\">" + Html(x) + "</div>";
    o += "</td></tr>\n";
  }
  o += "</table>\n";
  for (const Call& c : calls) {
    if (!Selected(c, sel)) continue;
    const bool f = !c.flags.empty();
    o += "<div class=\"call" + std::string(f ? " flagged" : "") + "\" id=\"call" + std::to_string(c.number) +
         "\">\n<h2>#" + std::to_string(c.number) + " " + Html(ShowStamp(c.begin)) + " " + Html(Label(c)) + "</h2>\n";
    // Amount and lrc are printed even when empty, unlike in the text report.
    o += "<p>amount " + Html(WithYuan(c.amount)) + ", lrc " + Html(c.lrc) + "; result " + Html(Result(c)) + " " +
         Html(c.resp_text) + ": " + Html(c.meaning) + "</p>\n";
    if (c.journal >= 0) o += std::string("<p>journal: ") + (c.journal ? "written" : "write failed") + "</p>\n";
    if (!c.slip.empty()) {
      o += "<p>slip from: " + Html(c.slip_source.empty() ? "?" : c.slip_source) + "; " + Html(c.slip) + "</p>\n";
    }
    for (const std::string& x : c.flags) o += "<p class=\"flag\">" + Html(x) + "</p>\n";
    o += "<div class=\"tl\"><div class=\"t hd\">time</div><div class=\"pad hd\">PIN pad</div>"
         "<div class=\"kit hd\">kit</div><div class=\"host hd\">host</div>\n";
    for (const Event& e : c.events) {
      std::string cls;
      // Pad events containing " -> " become arrows across the pad and kit columns. to_pad picks
      // the left-aligned blue or the right-aligned green style. Host arrows span the kit and host
      // columns.
      if (e.lane == Lane::kPad && e.what.find(" -> ") != std::string::npos) {
        cls = e.to_pad ? "arrow-l" : "arrow-r";
      } else if (e.lane == Lane::kHost && e.what.find(" -> ") != std::string::npos) {
        cls = "arrow-h";
      } else {
        // Any other event sits in its lane's own column; unknown lanes fall to kit.
        cls = e.lane == Lane::kPad ? "pad" : e.lane == Lane::kHost ? "host" : "kit";
      }
      o += "<div class=\"t\">" + Html(TimeOfDay(e.stamp)) + "</div><div class=\"ev " + cls + "\">";
      if (e.details.empty()) {
        o += Html(e.what);
      } else {
        // The fields show on hover, and stay unfolded on a click.
        std::string title;
        // "&#10;" is a newline entity, so the tooltip shows one detail per line. Each detail is
        // escaped before joining so the entity itself stays unescaped.
        for (const std::string& x : e.details) title += (title.empty() ? "" : "&#10;") + Html(x);
        o += "<details title=\"" + title + "\"><summary>" + Html(e.what) + "</summary>";
        for (const std::string& x : e.details) o += "<div>" + Html(x) + "</div>";
        o += "</details>";
      }
      o += "</div>\n";
    }
    // Closes the timeline grid and then the call block.
    o += "</div></div>\n";
  }
  o += "</body></html>\n";
  // The page is assembled in the log's encoding and converted once, matching the UTF-8 charset its
  // head declares.
  return platform::GbkToUtf8(o);
}

}  // namespace vektrace
