// One exchange with one host address in the mode comm.ini gives: plain TCP,
// the outside SSL library (two ways of binding) or TLS 1.2.
#include <string>

#include "common/log.h"
#include "hostlink/hostlink.h"

namespace hostlink {

int HLP_Comm_ReadWriteToServer(const HostLinkConfig& c, const std::string& address, long port, const char* mchtId,
                               const char* termId, unsigned char* buf, int len) {
  HL_LOG(common::kAlways, "[HLP_Comm_ReadWriteToServer]begin");
  int r = 0;
  switch (c.mode) {
    case 0:
      HL_LOG(common::kAlways, "专线");
      r = HLP_TcpReadWrite(address, port, buf, len, c.timeout);
      break;
    case 1:
      HL_LOG(common::kAlways, "单商户绑定(软)");
      r = HLP_ReadWriteToSrvSsl(c, address, port, buf, len);
      break;
    case 2:
      HL_LOG(common::kAlways, "文件绑定(软)");
      r = HLP_ReadWriteToSrvSslMer(c, mchtId, termId, address, port, buf, len);
      break;
    case 3:
      HL_LOG(common::kAlways, "硬加密");
      r = SSLCommunication(address, port, buf, len, c.timeout);
      break;
    default: break;
  }
  HL_LOG(common::kAlways, "[HLP_Comm_ReadWriteToServer]end");
  return r;
}

}  // namespace hostlink
