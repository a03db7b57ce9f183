// The main address first, then the spare addresses of the pool while the
// attempts fail before the request has left. An attempt that sent the
// request and got no reply ends the call: a payment must never reach two
// hosts.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/ini.h"
#include "hostlink/hostlink.h"
#include "hostlink/spare_pool.h"

namespace hostlink {

SpareEntry SpareEntryAt(const std::string& pool, int n) {
  SpareEntry e;
  // Entry n lies between the (n-1)th and the nth '|'.
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t bar = pool.find('|', start);
    if (bar == std::string::npos) return e;
    start = bar + 1;
  }
  size_t end = pool.find('|', start);
  e.entry = pool.substr(start, end == std::string::npos ? std::string::npos : end - start).substr(0, 255);
  size_t colon = e.entry.find(':');
  e.address = e.entry.substr(0, colon).substr(0, 255);
  if (colon != std::string::npos) {
    size_t second = e.entry.find(':', colon + 1);
    e.port =
        e.entry.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1).substr(0, 255);
  }
  return e;
}

namespace {

void WriteBack(const HostLinkConfig& c, const char* key, const std::string& value) {
  int r = common::HLP_SetCfgItem(c.config_path.c_str(), c.section.c_str(), key, value.c_str());
  if (r != common::kCfgOk) {
    HL_LOG(common::kError, "[CommConectServer]写入%s失败[%d],文件[%s]段[%s]", key, r, c.config_path.c_str(),
           c.section.c_str());
  }
}

}  // namespace

int SpareCount(const std::string& pool) { return static_cast<int>(std::count(pool.begin(), pool.end(), ':')); }

int HLP_CommConectServer(const HostLinkConfig& c, const char* mchtId, const char* termId, unsigned char* buf, int len) {
  HL_LOG(common::kAlways, "[HLP_CommConectServer]begin");
  unsigned char saved[kBufferSize];
  if (len > 0) std::memcpy(saved, buf, static_cast<size_t>(len));

  int r = HLP_Comm_ReadWriteToServer(c, c.main_address, c.main_port, mchtId, termId, buf, len);
  if (r >= 0) {
    HL_LOG(common::kHint, "[CommToSrv]连接主IP成功,ret=[%d]", r);
    HL_LOG(common::kAlways, "[HLP_CommConectServer]end");
    return r;
  }

  int count = SpareCount(c.spare_pool);
  if (c.spare_pool.empty() || count == 0) {
    HL_LOG(common::kHint, "[CommToSrv]没有备用IP");
    return r;
  }
  for (int n = 1; n <= count; ++n) {
    SpareEntry e = SpareEntryAt(c.spare_pool, n);
    HL_LOG(common::kHint, "[CommConectServer]备用域名%d=[%s]", n, e.entry.c_str());
    HL_LOG(common::kHint, "[CommConectServer]备用IP%d=[%s]", n, e.address.c_str());
    HL_LOG(common::kHint, "[CommConectServer]备用PORT%d=[%s]", n, e.port.c_str());
    if (e.address.empty() || e.port.empty()) continue;

    HL_LOG(common::kHint, "[CommConectServer]开始备用地址[%d]进行连接ip=[%s] port=[%s]", n, e.address.c_str(),
           e.port.c_str());
    if (len > 0) std::memcpy(buf, saved, static_cast<size_t>(len));
    r = HLP_Comm_ReadWriteToServer(c, e.address, AtoL(e.port), mchtId, termId, buf, len);
    if (r < 0) {
      HL_LOG(common::kHint, "[CommConectServer]连接失败，备用地址[%d]进行连接ip=[%s] port=[%s]", n, e.address.c_str(),
             e.port.c_str());
      continue;
    }
    if (r == 0) {
      HL_LOG(common::kHint,
             "[CommConectServer]连接无返回Z0,退出连接,防止重复扣款，备用地址[%d]进行连接ip=[%s] port=[%s]", n,
             e.address.c_str(), e.port.c_str());
      return 0;
    }
    // The spare that answered is the main address from now on. A write
    // that fails does not spoil the reply, but the next calls would try
    // the dead main address first: said at ERROR.
    WriteBack(c, "SERVER_IP", e.address);
    WriteBack(c, "SERVER_PORT", e.port);
    HL_LOG(common::kHint, "[CommConectServer]连接成功，备用地址[%d]进行连接ip=[%s] port=[%s]", n, e.address.c_str(),
           e.port.c_str());
    return r;
  }
  HL_LOG(common::kHint, "[CommConectServer]全部连接失败，尝试连接的备用地址数为[%d]", count);
  HL_LOG(common::kAlways, "[HLP_CommConectServer]end");
  return r;
}

}  // namespace hostlink
