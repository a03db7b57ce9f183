// pinpadsim's record of what happens: the --log file (one line per frame
// received or sent, "# TEXT" for events) and the event lines on standard
// error, with the way both show bytes.
#ifndef VEK_TOOLS_PINPADSIM_LOG_H_
#define VEK_TOOLS_PINPADSIM_LOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "out_file.h"

namespace pinpadsim {

class PadLog {
 public:
  explicit PadLog(const simcommon::Console& console) : console_(console) {}

  bool Open(const std::string& path) { return file_.Open(path, "ab", "log ", console_); }
  const simcommon::Console& console() const { return console_; }

  // A line of the log (none without --log).
  void Line(const std::string& line) { file_.Line(line); }
  // An event for both the log ("# ...") and standard error.
  void Note(const std::string& text);

 private:
  const simcommon::Console& console_;
  simcommon::OutFile file_;
};

// Bytes for a log line: printable ASCII as it is, FS as '|', else \xNN.
std::string Printable(std::string_view bytes);
// One byte as two hex digits.
std::string Byte2(int b);
// "fields=" and the fields, printable, separated by '|'.
std::string FieldsText(const std::vector<std::string>& fields);

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_LOG_H_
