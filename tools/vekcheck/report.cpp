// The findings as text lines, JSON lines or an HTML page.
#include <cstdio>

#include "check.h"

namespace vekcheck {
namespace {

// Counts are printed as OK, WARN and FAIL from n[0], n[1] and n[2]. Any FAIL decides the verdict
// over warnings: 5 OK, 1 WARN, 0 FAIL gives "the till can sell; see the warnings".
std::string Summary(const Findings& f) {
  int n[3] = {0, 0, 0};
  for (const Finding& x : f.list()) ++n[static_cast<int>(x.status)];
  char text[128];
  std::snprintf(text, sizeof text, "%d OK, %d WARN, %d FAIL: %s", n[0], n[1], n[2],
                n[2]   ? "the till is not ready"
                : n[1] ? "the till can sell; see the warnings"
                       : "the till is ready");
  return text;
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Escapes the four characters that could end a tag, an attribute or an entity; every cell of user
// text goes through it.
std::string HtmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

}  // namespace

const char* StatusName(Status s) {
  switch (s) {
    case Status::kOk: return "OK";
    case Status::kWarn: return "WARN";
    case Status::kFail: return "FAIL";
  }
  // Reached only for a value outside the three cases.
  return "?";
}

std::string TextReport(const Findings& f) {
  std::string out;
  for (const Finding& x : f.list()) {
    char head[16];
    // "%-4s " pads to five columns, so "OK   clock: ..." lines up under "WARN clock: ...".
    std::snprintf(head, sizeof head, "%-4s ", StatusName(x.status));
    out += head + x.check + ": " + x.found;
    if (!x.todo.empty()) out += " -> " + x.todo;
    out += "\n";
  }
  return out + "SUMMARY " + Summary(f) + "\n";
}

std::string JsonReport(const Findings& f) {
  std::string out;
  for (const Finding& x : f.list()) {
    out += "{\"status\":" + JsonText(StatusName(x.status)) + ",\"check\":" + JsonText(x.check) +
           ",\"found\":" + JsonText(x.found) + ",\"todo\":" + JsonText(x.todo) + "}\n";
  }
  // The last line carries both the summary text and a boolean the exit status also follows.
  return out + "{\"summary\":" + JsonText(Summary(f)) + ",\"failed\":" + (f.AnyFail() ? "true" : "false") + "}\n";
}

std::string HtmlReport(const Findings& f) {
  // The page declares GBK and copies the findings' bytes into it without conversion.
  std::string out =
      "<!DOCTYPE html>\n<html><head><meta charset=\"GBK\"><title>vekcheck</title>\n"
      "<style>td{padding:2px 8px}.OK{color:#070}.WARN{color:#a60}.FAIL{color:#c00;font-weight:bold}</style>"
      "</head><body>\n<table>\n<tr><th>status</th><th>check</th><th>found</th><th>to do</th></tr>\n";
  for (const Finding& x : f.list()) {
    std::string st = StatusName(x.status);
    out += "<tr><td class=\"" + st + "\">" + st + "</td><td>" + HtmlText(x.check) + "</td><td>" + HtmlText(x.found) +
           "</td><td>" + HtmlText(x.todo) + "</td></tr>\n";
  }
  return out + "</table>\n<p>" + HtmlText(Summary(f)) + "</p>\n</body></html>\n";
}

}  // namespace vekcheck
