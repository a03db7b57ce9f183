// The outside SSL library and the spare address list come from outside:
// the library may fail any step, throw, or claim any reply length; the pool
// in comm.ini may hold any text. Whatever they do, the exchange stays
// inside the caller's 4096 bytes, tries the main address and then the
// spare entries in order (an entry without address or port skipped), stops
// at the first attempt whose request left (a payment never reaches two
// hosts), hands every attempt the caller's request unchanged, and returns
// the reply as the library delivered it, or 0 when it could not be had.
//
// Input: a byte choosing the mode (even: 1, odd: 2), the main address, the
// spare pool and the request length, then the library's results and reply
// bytes (outside_ssl_double.cpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "common/log.h"
#include "fuzz_line.h"
#include "hostlink/hostlink.h"
#include "hostlink/hostlink_log.h"
#include "hostlink/spare_pool.h"
#include "outside_ssl_double.h"
#include "platform/dynlib.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The double of each mode, kept loaded so that the exchange's own load is
// a reference count.
VekFuzzSslScript LoadDouble(const char* path) {
  void* lib = platform::OpenLibrary(path);
  Check(lib != nullptr);
  auto set = reinterpret_cast<VekFuzzSslScript>(platform::FindSymbol(lib, "vek_fuzz_ssl_script"));
  Check(set != nullptr);
  return set;
}

// The pool's entries: the texts between its bars.
std::vector<std::string_view> Pieces(std::string_view pool) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t bar = pool.find('|', start);
    pieces.push_back(pool.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) return pieces;
    start = bar + 1;
  }
}

// Entry n (from 1) of the pool's pieces, cut to 255 bytes: its address
// before the first colon, its port up to the next one.
void Entry(const std::vector<std::string_view>& pieces, int n, std::string_view* address, std::string_view* port) {
  const std::string_view entry = n <= static_cast<int>(pieces.size()) ? pieces[n - 1].substr(0, 255) : "";
  const size_t colon = entry.find(':');
  *address = entry.substr(0, colon);
  *port = "";
  if (colon == std::string_view::npos) return;
  const std::string_view rest = entry.substr(colon + 1);
  *port = rest.substr(0, rest.find(':'));
}

// The connection text as a C text: the address stops at a NUL.
std::string Conn(std::string_view address, long port) {
  std::string conn(address.substr(0, address.find('\0')));
  conn += ':';
  conn += std::to_string(static_cast<int>(port));
  return conn.substr(0, 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const VekFuzzSslScript set_mode1 = LoadDouble(VEK_FUZZ_SSL_DOUBLE_MODE1);
  static const VekFuzzSslScript set_mode2 = LoadDouble(VEK_FUZZ_SSL_DOUBLE_MODE2);
  static const bool init = [] {
    common::LibraryLog().set_config(hostlink::kLogConfig);
    common::LibraryLog().set_sink([](const std::string&) {});
    fuzzline::Clock();
    return true;
  }();
  (void)init;
  if (size < 1) return 0;

  FuzzedDataProvider in(data, size);
  const int mode = (in.ConsumeIntegral<uint8_t>() & 1) ? 2 : 1;
  // Lines of every level and dumps are formatted whole (to exercise them
  // on what the input holds) and dropped in one run of sixteen. In the
  // others only the lines that are always written are made, and only
  // their prefix: with a longest line of 0 the message is not formatted
  // (the levels cannot hold those lines back). A run that formats them all
  // costs as much as eight that do not. The first run always formats them
  // all, so that running a saved input alone does.
  static const common::LogConfig quiet = [] {
    common::LogConfig config = hostlink::kLogConfig;
    config.longest_line = 0;
    return config;
  }();
  static unsigned runs = 0;
  const bool whole = runs++ % 16 == 0;
  common::LibraryLog().set_config(whole ? hostlink::kLogConfig : quiet);
  common::LibraryLog().set_levels(whole ? 6 : -1, whole ? 6 : -1);
  hostlink::HostLinkConfig c;
  c.mode = mode;
  c.main_address = in.ConsumeRandomLengthString(40).substr(0, 31);
  c.main_port = in.ConsumeIntegral<uint16_t>();
  c.spare_pool = in.ConsumeRandomLengthString(400);
  c.ssl_library_path = mode == 1 ? VEK_FUZZ_SSL_DOUBLE_MODE1 : VEK_FUZZ_SSL_DOUBLE_MODE2;
  // A spare that answers is written back; this folder does not exist.
  c.config_path = "no-such-folder/comm.ini";
  c.section = "CONF1";
  const int len = in.ConsumeIntegralInRange<int>(0, hostlink::kBufferSize);
  const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();

  OutsideScript script;
  script.data = rest.data();
  script.size = rest.size();
  (mode == 1 ? set_mode1 : set_mode2)(&script);

  // The request's bytes are made once: filling 4096 bytes one by one took
  // a tenth of a run.
  static const std::vector<unsigned char> request = [] {
    std::vector<unsigned char> r(hostlink::kBufferSize);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<unsigned char>(i * 7 + 1);
    return r;
  }();
  std::vector<unsigned char> buf = request;
  const int r = hostlink::HLP_CommConectServer(c, "123456789012345", "12345678", buf.data(), len);

  // The addresses in the order they are to be tried.
  std::vector<std::string> expected = {Conn(c.main_address, c.main_port)};
  int count = 0;
  for (char ch : c.spare_pool) count += ch == ':';
  const std::vector<std::string_view> pieces = Pieces(c.spare_pool);
  for (int n = 1; n <= count; ++n) {
    std::string_view address, port;
    Entry(pieces, n, &address, &port);
    if (!address.empty() && !port.empty()) expected.push_back(Conn(address, hostlink::AtoL(std::string(port))));
  }

  size_t connects = 0;
  bool sent = false;         // the request may have left
  bool send_failed = false;  // ... by a send that failed or threw
  for (const std::string& call : script.calls) {
    Check(!sent);  // nothing after a request may have left
    if (call[0] == 'C') {
      Check(connects < expected.size() && call.substr(1) == expected[connects]);
      ++connects;
    } else if (call == "S" || call == "s") {
      sent = true;
      send_failed = call == "s";
    }
  }
  for (const auto& frame : script.frames_sent) {
    Check(frame.size() == static_cast<size_t>(len) &&
          (frame.empty() || std::memcmp(frame.data(), request.data(), frame.size()) == 0));
  }
  if (!sent) {
    // Every address was tried and each failed before the request left.
    Check(connects == expected.size() && r < 0);
  } else if (send_failed) {
    // The host may have the request: no reply, and no other address.
    Check(r == 0);
  } else {
    Check(r >= 0 && r <= hostlink::kBufferSize);
    if (r > 0) {
      const size_t body = (static_cast<size_t>(script.reply[0]) << 8) | script.reply[1];
      Check(static_cast<size_t>(r) == body + 2 && script.reply.size() == body + 2 &&
            std::memcmp(buf.data(), script.reply.data(), body + 2) == 0);
    }
  }
  return 0;
}
