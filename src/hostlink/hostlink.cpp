// The host link library: HLP_CommToSrv carries one request frame of the
// engine to the acquirer's host and brings the reply back. The call's
// configuration is read here and handed down: the route over the main and
// spare addresses (spares.cpp), the exchange in the configured mode
// (exchange.cpp), and the transports under it.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ini.h"
#include "common/log.h"
#include "common/text.h"
#include "hostlink/hostlink.h"
#include "platform/dynlib.h"
#include "platform/files.h"

#ifndef HOSTLINK_DEFAULT_HOST
#define HOSTLINK_DEFAULT_HOST "127.0.0.1"
#endif
#ifndef HOSTLINK_DEFAULT_SPARE
#define HOSTLINK_DEFAULT_SPARE "127.0.0.2"
#endif
#ifndef HOSTLINK_DEFAULT_TERMINFO
#define HOSTLINK_DEFAULT_TERMINFO "000000000000000"
#endif
#ifndef HOSTLINK_DEFAULT_SN
#define HOSTLINK_DEFAULT_SN "00000000"
#endif

namespace hostlink {

long AtoL(const std::string& text) {
  errno = 0;
  long v = std::strtol(text.c_str(), nullptr, 10);
  return v;
}

namespace {

// The value of `key`, or `fallback` when the file, section or key is
// missing (the reader has logged that already).
std::string Item(const common::CfgSnapshot& file, const HostLinkConfig& c, const char* key,
                 const std::string& fallback) {
  char value[common::kCfgValueMax + 1];
  if (file.Get(c.section.c_str(), key, value) != 0) return fallback;
  return value;
}

// The reply wait in seconds. A value that would end the wait at once or
// overflow it in milliseconds gives the default, so a request never goes
// out without a chance of its reply.
int ReplyWait(const std::string& text) {
  constexpr int kDefault = 20;
  constexpr int kMax = INT_MAX / 1000;
  int seconds = common::LeadingInt(text);
  if (seconds > 0 && seconds <= kMax) return seconds;
  HL_LOG(common::kError, "超时时间非法[%s],使用默认值[%d]", text.c_str(), kDefault);
  return kDefault;
}

}  // namespace

int HLP_COMM_LoadMainCfg(int appType, const std::string& dir, HostLinkConfig* config) {
  HL_LOG(common::kAlways, "[HLP_COMM_LoadMainCfg]begin");
  HostLinkConfig& c = *config;
  c = HostLinkConfig();
  c.dir = dir;
  if (c.dir.empty()) {
    HL_LOG(common::kError, "获取当前dll所在的全路径失败");
    return -1;
  }
  HL_LOG(common::kError, "dll所在的全路径=[%s]", c.dir.c_str());
  c.config_path = platform::JoinPath(c.dir, "comm.ini");
  int level = platform::FileExists(platform::JoinPath(c.dir, "~TEMP")) ? 6 : 3;
  common::LibraryLog().set_levels(level, level);
  char section[32];
  std::snprintf(section, sizeof section, "CONF%x", static_cast<unsigned>(appType));
  c.section = section;

  // comm.ini is read once for the call; each key is taken from what was read.
  common::CfgSnapshot file(c.config_path.c_str());

  c.mode = common::LeadingInt(Item(file, c, "COMM_MODE", "0"));
  HL_LOG(common::kHint, "通讯连接方式=[%d]", c.mode);
  c.main_address = Item(file, c, "SERVER_IP", HOSTLINK_DEFAULT_HOST).substr(0, 31);
  HL_LOG(common::kHint, "主服务器IP=[%s]", c.main_address.c_str());
  c.main_port = AtoL(Item(file, c, "SERVER_PORT", "19003"));
  HL_LOG(common::kHint, "主服务器端口=[%ld]", c.main_port);
  c.spare_pool = Item(file, c, "SPARE_IPPORT", HOSTLINK_DEFAULT_SPARE ":19003");
  HL_LOG(common::kHint, "[CommToSrv]备用IP池=[%s]", c.spare_pool.c_str());
  c.timeout = ReplyWait(Item(file, c, "TIMEOUT", "20"));
  HL_LOG(common::kHint, "超时时间=[%d]", c.timeout);
  c.ssl_library_path = platform::JoinPath(c.dir, Item(file, c, "SSL_DLL_PATH", kOutsideLibraryName));
  HL_LOG(common::kHint, "[CommToSrv]公网库Dll路径=[%s]", c.ssl_library_path.c_str());
  c.cert_path = platform::JoinPath(c.dir, Item(file, c, "SSL_CERT", "vekcert.pem"));
  HL_LOG(common::kHint, "[CommToSrv]公网库证书路径=[%s]", c.cert_path.c_str());
  c.terminfo = Item(file, c, "SSL_TERMINFO", HOSTLINK_DEFAULT_TERMINFO);
  HL_LOG(common::kHint, "[CommToSrv]终端机型=[%s]", c.terminfo.c_str());
  c.sn = Item(file, c, "SSL_SN", HOSTLINK_DEFAULT_SN);
  HL_LOG(common::kHint, "[CommToSrv]硬件序列号=[%s]", c.sn.c_str());
  HL_LOG(common::kAlways, "[HLP_COMM_LoadMainCfg]end");
  return 0;
}

int CommToSrv(int appType, const char* mchtId, const char* termId, unsigned char* buf, int len) {
  common::LibraryLog().set_config(kLogConfig);
  std::string dir = platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&CommToSrv)));
  common::LibraryLog().set_folder(dir);
  HL_LOG(common::kAlways, "[HLP_CommToSrv]begin");
  if (appType <= 0) {
    HL_LOG(common::kError, "[HLP_CommToSrv]请求入参格式非法appType=[%d]", appType);
    return -1023;
  }
  HostLinkConfig config;
  if (HLP_COMM_LoadMainCfg(appType, dir, &config) != 0) {
    HL_LOG(common::kError, "[HLP_CommToSrv]初始化配置失败");
    return -1024;
  }
  // The caller's buffer holds 4096 bytes; a request cannot be longer.
  if (buf == nullptr || len < 0) len = 0;
  if (len > kBufferSize) len = kBufferSize;
  HL_LOG(common::kAlways, "初始化配置成功");
  HL_DUMP(common::kData, buf, len, "发送TCP数据");
  int r = HLP_CommConectServer(config, mchtId != nullptr ? mchtId : "", termId != nullptr ? termId : "", buf, len);
  HL_DUMP(common::kData, buf, r, "接收TCP数据");
  HL_LOG(common::kAlways, "iRet=[%d]", r);
  HL_LOG(common::kAlways, "[HLP_CommToSrv]end\n");
  return r;
}

}  // namespace hostlink
