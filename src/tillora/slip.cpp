/*
 * Splits the bytes into lines at CR, LF or CR LF, and starts a new part at each line that is
 * exactly "PAUSE". Because the list starts with one part, a leading PAUSE leaves that first part
 * empty.
 */
#include "tillora/slip.h"

namespace tillora {

std::vector<std::vector<std::string>> SplitSlip(std::string_view bytes) {
  std::vector<std::vector<std::string>> parts(1);
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (end == std::string_view::npos) {
      pos = bytes.size();
    } else {
      pos = end + 1;
      if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    if (line == "PAUSE") {
      parts.emplace_back();
    } else {
      parts.back().emplace_back(line);
    }
  }
  return parts;
}

}  // namespace tillora
