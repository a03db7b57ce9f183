// The slip template and the print file are files anyone with the folder
// may change. Building the slip from the template gives text lines ended
// by CR LF, each at most 1023 bytes, stops at the end mark, and copies a
// template without placeholders line by line. Printing a print file on the
// serial printer (the engine's way and the print tool's) sends each piece
// of at most 99 bytes with a NUL after it, BIG and NORMAL as their
// commands, nothing for PAUSE.
//
// Input: a selector byte (0 template, 1 the engine's serial printing, 2 the
// tool's), then the file's bytes. The files lie in /dev/shm (the template
// through the folder receiptfmt of the current one, where the engine opens
// it by its relative path: memory_files.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/printcom_port.h"
#include "carvex/template_slip.h"
#include "common/log.h"
#include "common/text.h"
#include "fuzz_line.h"
#include "memory_files.h"
#include "portprint/portprint.h"
#include "print/print_tool.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Template(const std::string& content) {
  static const std::string slip_path = fuzzfiles::Scratch("slip.txt");
  static carvex::TransContext context;
  static carvex::TerminalConfig config;
  carvex::ClearTransContext(context);
  std::memset(&config, 0, sizeof config);
  std::strcpy(config.MCHT_NAME, "M");
  static const std::string fmt = fuzzfiles::InMemory("receiptfmt", true) + "/receipt_emv.fmt";
  static const bool registered = (fuzzfiles::Made().push_back(fmt), true);
  (void)registered;
  fuzzfiles::Put(fmt, content);
  Check(carvex::BuildTemplateSlip(context, config, slip_path.c_str()) == 0);
  const std::string slip = fuzzfiles::Get(slip_path);

  // Lines of text, each ended by CR LF.
  size_t lines = 0;
  for (size_t at = 0; at < slip.size();) {
    const size_t end = slip.find("\r\n", at);
    Check(end != std::string::npos && end - at <= carvex::kSlipLineMax);
    Check(std::memchr(slip.data() + at, '\0', end - at) == nullptr);
    at = end + 2;
    ++lines;
  }
  // Without placeholders, each line's text up to its NUL, cut and without
  // its line end, until the end mark.
  if (content.find('%') != std::string::npos) return;
  std::string expected;
  expected.reserve(slip.size());
  const std::string_view all(content);
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\n', at);
    end = end == std::string_view::npos ? all.size() : end + 1;
    const std::string_view line = all.substr(at, end - at);
    at = end;
    if (line.substr(0, 2) == "##") break;
    std::string_view text = line.substr(0, line.find('\0'));
    text = text.substr(0, common::GbkPrefixLength(text, carvex::kSlipLineMax));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    expected += text;
    expected += "\r\n";
  }
  Check(slip == expected);
}

void SerialPrint(bool tool, const std::string& content) {
  static const std::string path = fuzzfiles::Scratch("print.txt");
  fuzzfiles::Put(path, content);
  uint8_t header[7] = {};
  fuzzline::Script(nullptr, 0, header);
  const int r = tool ? print::PrintSerial(path) : carvex::PrintViaSerial(path.c_str());
  Check(r == 0);
  std::string expected;
  for (size_t at = 0; at < content.size();) {
    size_t end = content.find('\n', at);
    end = end == std::string::npos ? content.size() : end + 1;
    if (end - at > portprint::kPieceMax) end = at + portprint::kPieceMax;
    const std::string piece = content.substr(at, end - at);
    at = end;
    if (piece.compare(0, 5, "PAUSE") == 0) continue;
    if (piece.compare(0, 3, "BIG") == 0) {
      expected += portprint::kEscBig;
    } else if (piece.compare(0, 6, "NORMAL") == 0) {
      expected += portprint::kEscNormal;
    } else {
      expected += piece;
      expected.push_back('\0');
    }
  }
  const auto& written = fuzzline::TheLine().written;
  Check(std::string(written.begin(), written.end()) == expected);
  fuzzline::Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(6, 6);
    common::LibraryLog().set_sink([](const std::string&) {});
    fuzzline::Clock();
    return true;
  }();
  (void)init;
  if (size < 1) return 0;
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: Template(content); break;
    case 1: SerialPrint(false, content); break;
    default: SerialPrint(true, content); break;
  }
  return 0;
}
