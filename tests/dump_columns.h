// Reads a log back the way someone looking for a card number would: the
// rows of every hex dump joined, the hex column turned back into bytes and
// the text column into text, so that a number split over two rows, or
// shown only as hex, is found whole.
#ifndef VEK_TESTS_DUMP_COLUMNS_H_
#define VEK_TESTS_DUMP_COLUMNS_H_

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace dumptest {

struct Dump {
  std::string bytes;  // the hex column as bytes
  std::string text;   // the text column
};

// A dump row: "hh " groups padded to 48 columns, six spaces, the text.
inline bool IsDumpRow(const std::string& line, std::string* bytes, std::string* text) {
  if (line.size() <= 54 || line.compare(48, 6, "      ") != 0) return false;
  std::string row;
  for (size_t i = 0; i < 48; i += 3) {
    if (line[i] == ' ') break;
    if (!std::isxdigit(static_cast<unsigned char>(line[i])) ||
        !std::isxdigit(static_cast<unsigned char>(line[i + 1])) || line[i + 2] != ' ') {
      return false;
    }
    row.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
  }
  if (row.empty()) return false;
  *bytes += row;
  *text += line.substr(54);
  return true;
}

inline std::vector<Dump> ReadDumps(const std::string& log) {
  std::vector<Dump> dumps;
  std::istringstream in(log);
  std::string line;
  bool in_dump = false;
  while (std::getline(in, line)) {
    if (line.rfind("-1--2--3--4--5--6--7--8-Hex", 0) == 0) {
      dumps.emplace_back();
      in_dump = true;
      continue;
    }
    if (in_dump) in_dump = IsDumpRow(line, &dumps.back().bytes, &dumps.back().text);
  }
  return dumps;
}

inline std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Where `log` shows the card number `digits` whole: "" when nowhere.
inline std::string WhereCardShows(const std::string& log, const std::string& digits) {
  if (log.find(digits) != std::string::npos) return "a line";
  for (const Dump& d : ReadDumps(log)) {
    if (d.text.find(digits) != std::string::npos) return "a dump's text column";
    if (d.bytes.find(digits) != std::string::npos) return "a dump's hex column (as text)";
    if (Hex(d.bytes).find(digits) != std::string::npos) return "a dump's hex column (as BCD)";
  }
  return "";
}

}  // namespace dumptest

#endif  // VEK_TESTS_DUMP_COLUMNS_H_
