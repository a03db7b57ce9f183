/*
 * Writes pinpadsim's events to both the log file and the console, and renders bytes, one hex byte
 * and field lists for log lines.
 */
#include "log.h"

#include <cstdio>

#include "frame.h"

namespace pinpadsim {

void PadLog::Note(const std::string& text) {
  Line("# " + text);
  console_.Event("%s", text.c_str());
}

std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // FS is shown as '|', so a literal '|' or '\' is escaped to keep the text unambiguous: 'A',
    // FS, '|' becomes "A|\x7c".
    if (c == static_cast<unsigned char>(kFs)) {
      out.push_back('|');
    } else if (c >= 0x20 && c < 0x7f && c != '\\' && c != '|') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      // "\xNN" plus its NUL fills the 5-byte buffer exactly.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::string Byte2(int b) {
  char buf[3];
  // Masking keeps the output to two digits for any int: -1 gives "ff".
  std::snprintf(buf, sizeof buf, "%02x", b & 0xff);
  return buf;
}

std::string FieldsText(const std::vector<std::string>& fields) {
  std::string out = "fields=";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back('|');
    out += Printable(fields[i]);
  }
  return out;
}

}  // namespace pinpadsim
