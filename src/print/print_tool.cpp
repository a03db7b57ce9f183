/*
 * Runs the print tool: reads pos.ini with its own line reader, fills a Config and prints one or
 * two copies through portprint's serial or parallel printers. ReadIni opens and scans the file
 * anew for every key, so each ReadInt is a full read of pos.ini. The serial path re-reads
 * giPrintPort and giPauseTime itself instead of using Config.
 */
#include "print/print_tool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/ini.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "portprint/portprint.h"

namespace print {

namespace {

constexpr size_t kLineMax = 255;

// The next line of at most 255 characters, trimmed; false at the end.
bool NextLine(std::FILE* f, char (&buf)[kLineMax + 1], std::string_view* line) {
  // fgets stops after 255 characters, so the rest of a longer line comes back as the next line.
  if (std::fgets(buf, sizeof buf, f) == nullptr) return false;
  *line = common::TrimLine(std::string_view(buf, std::strlen(buf)));
  return true;
}

bool ReadInt(const char* key, int* out) {
  std::string v;
  if (ReadIni(kPosIni, kSection, key, &v) != 0) return false;
  *out = common::LeadingInt(v);
  return true;
}

void Pause(int seconds) { platform::CurrentClock()->SleepMs(portprint::PauseMs(seconds)); }

// One copy as the configuration says: a printing result, kPrinted when the
// configuration asks for no printing.
int PrintCopy(const Config& c) {
  if (c.print_mode == 4) return PrintParallel(c.file, c.print_port, c.pause_time);
  if (c.print_mode == 5) return PrintSerial(c.file);
  return portprint::kPrinted;
}

}  // namespace

int ReadIni(const char* file, const char* section, const char* key, std::string* value) {
  std::FILE* f = file != nullptr ? std::fopen(file, "r") : nullptr;
  if (f == nullptr) return -1;
  const std::string header = std::string("[") + section + "]";
  const std::string_view k(key);
  char buf[kLineMax + 1];
  std::string_view line;
  bool in_section = false;
  while (NextLine(f, buf, &line)) {
    // A header is at least "[x]", so shorter lines cannot be one and are skipped.
    if (line.size() < 3 || common::IsCommentLine(line)) continue;
    if (line == header) {
      in_section = true;
      break;
    }
  }
  if (!in_section) {
    std::fclose(f);
    return -2;
  }
  int result = -3;
  while (NextLine(f, buf, &line)) {
    if (line.empty() || common::IsCommentLine(line)) continue;
    // The key must match exactly up to '=': looking for giPrintPort skips a line giPrintPortX=1,
    // and a line giPrintPort= gives an empty value.
    if (line.size() > k.size() && line.compare(0, k.size(), k) == 0 && line[k.size()] == '=') {
      value->assign(line.substr(k.size() + 1));
      result = 0;
      break;
    }
    // A key missing before the next header gives -3; later sections are not searched.
    if (line.front() == '[' && line.back() == ']') break;
  }
  std::fclose(f);
  return result;
}

int ReadConfig(Config* c) {
  if (!ReadInt("giPrintMode", &c->print_mode)) return -1;
  if (!ReadInt("giPrintPort", &c->print_port)) return -1;
  // giPauseTime is optional; when it is missing the pause is 5 seconds.
  if (!ReadInt("giPauseTime", &c->pause_time)) c->pause_time = 5;
  if (ReadIni(kPosIni, kSection, "giCARDPRT", &c->file) != 0) return -2;
  if (!platform::FileExists(c->file)) return -3;
  if (!ReadInt("PAPER", &c->paper)) return -4;
  return 0;
}

int PrintSerial(const std::string& file) {
  std::FILE* in = portprint::OpenPrintFile(file.c_str(), false);
  if (in == nullptr) return -1;
  int port = 2;
  // port stays 2 when giPrintPort is missing, since ReadInt writes only on success.
  ReadInt("giPrintPort", &port);
  int result = portprint::PrintSerialStream(in, port, [] {
    int seconds = 0;
    // Read again at every PAUSE, so each pause waits what pos.ini says at that moment.
    ReadInt("giPauseTime", &seconds);
    Pause(seconds);
  });
  std::fclose(in);
  return result;
}

int PrintParallel(const std::string& file, int port, int pause_s) {
  std::FILE* in = portprint::OpenPrintFile(file.c_str(), true);
  if (in == nullptr) return -1;
  const int result = portprint::PrintParallelStream(in, port, portprint::kToolParallel, [pause_s] { Pause(pause_s); });
  std::fclose(in);
  return result;
}

int Run() {
  Config c;
  if (ReadConfig(&c) != 0) return kExitConfig;
  // A copy that fails does not stop the other: the cashier may still get one.
  bool all_printed = PrintCopy(c) == portprint::kPrinted;
  // This pause runs after the first copy even when PAPER asks for only one.
  Pause(c.pause_time);
  // PrintCopy runs before the && check, so the second copy is printed even after a failed first
  // one.
  if (c.paper == 2) all_printed = PrintCopy(c) == portprint::kPrinted && all_printed;
  return all_printed ? kExitPrinted : kExitNotPrinted;
}

}  // namespace print
