// The hosts: the main address and every spare of comm.ini reached by a TCP
// connection, nothing sent; the time each took.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "common/ini.h"
#include "config_keys.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "till_files.h"
#include "tls_check.h"

namespace vekcheck {
namespace {

// The hosts get this long in all, so that a long spare pool of silent
// hosts still ends the run within a minute.
constexpr int64_t kHostBudgetMs = 25000;

struct Address {
  std::string host;
  std::string port;
};

// The spare pool as the host link takes it apart: as many entries as ':'
// characters, entry n between the (n-1)th and nth '|'.
std::vector<Address> Spares(const std::string& pool) {
  std::vector<Address> out;
  size_t count = 0;
  for (char c : pool) count += c == ':';
  size_t start = 0;
  for (size_t n = 0; n < count; ++n) {
    size_t bar = start <= pool.size() ? pool.find('|', start) : std::string::npos;
    std::string entry =
        start <= pool.size() ? pool.substr(start, bar == std::string::npos ? std::string::npos : bar - start) : "";
    start = bar == std::string::npos ? pool.size() + 1 : bar + 1;
    size_t colon = entry.find(':');
    Address a;
    a.host = entry.substr(0, colon);
    if (colon != std::string::npos) a.port = entry.substr(colon + 1, entry.find(':', colon + 1) - colon - 1);
    out.push_back(a);
  }
  return out;
}

// Connects and closes at once. "" when it stood, else why not; *ms the time.
std::string Reach(const Address& a, bool dotted_only, int timeout_ms, long long* ms, std::string* dotted_out) {
  *ms = 0;
  // Plain TCP takes the address as it stands; only TLS resolves names.
  if (dotted_only && a.host.find_first_not_of("0123456789.") != std::string::npos)
    return "a name, but mode 0 takes only a dotted IPv4 address";
  std::string dotted;
  if (!platform::ResolveIPv4(a.host, &dotted)) return "the name does not resolve";
  if (dotted_out != nullptr) *dotted_out = dotted;
  long port = std::atol(a.port.c_str());
  if (port < 1 || port > 65535) return "no usable port";
  platform::TcpSocket s;
  if (!s.Create() || !s.SetBlocking(false)) return "no socket";
  int64_t start = platform::SystemClock()->MonotonicMs();
  auto r = s.ConnectWithin(dotted, static_cast<int>(port), timeout_ms);
  *ms = platform::SystemClock()->MonotonicMs() - start;
  if (r == platform::TcpSocket::kConnected) return "";
  return r == platform::TcpSocket::kBadAddress ? "bad address" : "no connection";
}

std::string Name(const Address& a) { return a.host + ":" + a.port; }

// One address: the connection, and in mode 3 the handshake. True when it
// could carry a sale.
bool CheckAddress(const Options& opt, int mode, const std::string& label, const Address& a, Status down, Findings& out,
                  std::string* why) {
  long long ms = 0;
  std::string dotted;
  const bool tls = mode == 3;
  *why = Reach(a, mode == 0, opt.connect_ms, &ms, &dotted);
  if (!why->empty()) {
    *why += " (" + std::to_string(ms) + " ms)";
    if (down == Status::kWarn)
      out.Add(down, "host", label + ": " + *why, "ask the acquirer or the network's keeper about this address");
    return false;
  }
  std::string connected = label + " connects in " + std::to_string(ms) + " ms";
  if (!tls) {
    out.Add(Status::kOk, "host", connected);
    return true;
  }
  TlsResult r = CheckTls(dotted, std::atoi(a.port.c_str()), opt.connect_ms, opt.ca_file);
  std::string ca = opt.ca_file.empty() ? "" : " (CA from --ca)";
  out.Add(r.status == Status::kFail ? down : r.status, "host", connected + "; " + r.found + ca, r.todo);
  return r.status != Status::kFail;
}

}  // namespace

void CheckHost(const Options& opt, Findings& out) {
  char section[16];
  std::snprintf(section, sizeof section, "CONF%x", PackTypeByte(PosValue("PACK_TYPE")));
  std::string text = ReadTillFile("comm.ini").text;
  auto get = [&](const char* key, const char* fallback) {
    std::string v;
    return common::CfgFind(text, section, key, &v) == common::kCfgOk ? v : std::string(fallback);
  };
  Address main{get("SERVER_IP", ""), get("SERVER_PORT", "19003")};
  if (main.host.empty()) {
    out.Add(Status::kWarn, "host", "no SERVER_IP in comm.ini [" + std::string(section) + "]: the built-in host applies",
            "set SERVER_IP and SERVER_PORT");
    return;
  }
  const int mode = std::atoi(get("COMM_MODE", "0").c_str());
  platform::SocketLayerStart();
  const int64_t stop_at = platform::SystemClock()->MonotonicMs() + kHostBudgetMs;
  std::string why;
  bool main_up = CheckAddress(opt, mode, "main " + Name(main), main, Status::kFail, out, &why);
  int spares_up = 0;
  std::vector<Address> spares = Spares(get("SPARE_IPPORT", ""));
  for (size_t i = 0; i < spares.size(); ++i) {
    const Address& a = spares[i];
    std::string label = "spare " + std::to_string(i + 1) + " " + Name(a);
    std::string spare_why;
    if (platform::SystemClock()->MonotonicMs() >= stop_at) {
      out.Add(Status::kWarn, "host", label + " not tried: the hosts' time is up", "try it by hand");
    } else if (a.host.empty() || a.port.empty()) {
      out.Add(Status::kWarn, "host", label + " lacks an address or port: the kit skips it", "correct SPARE_IPPORT");
    } else if (CheckAddress(opt, mode, label, a, Status::kWarn, out, &spare_why)) {
      ++spares_up;
    }
  }
  platform::SocketLayerStop();
  if (main_up || why.empty()) return;
  Status st = spares_up > 0 ? Status::kWarn : Status::kFail;
  out.Add(st, "host",
          "main " + Name(main) + ": " + why + (spares_up > 0 ? "; sales go to a spare" : "; no spare answers either"),
          "check the network and SERVER_IP/SERVER_PORT; ask the acquirer");
}

}  // namespace vekcheck
