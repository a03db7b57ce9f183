// Internals of the host link library shared by its units.
#ifndef VEK_HOSTLINK_HOSTLINK_H_
#define VEK_HOSTLINK_HOSTLINK_H_

#include <string>

#include "build_config.h"
#include "hostlink/hostlink_log.h"

namespace hostlink {

// Size of the caller's buffer and of every receive buffer.
inline constexpr int kBufferSize = 4096;

// File name of the outside SSL library when comm.ini names none.
inline constexpr const char* kOutsideLibraryName = VEK_SHLIB_PREFIX "vek-ssl-lib" VEK_SHLIB_SUFFIX;

// The entry behind the library's export HLP_CommToSrv.
int CommToSrv(int appType, const char* mchtId, const char* termId, unsigned char* buf, int len);

// What comm.ini says for one application type, read anew at every call.
struct HostLinkConfig {
  std::string dir;          // folder of the hostlink library file
  std::string config_path;  // dir + "comm.ini"
  std::string section;      // "CONF%x" of the application type
  int mode = 0;
  std::string main_address;
  long main_port = 19003;
  std::string spare_pool;
  int timeout = 20;
  std::string ssl_library_path;
  std::string cert_path;
  std::string terminfo;
  std::string sn;
};

// The configuration of the call in progress.
HostLinkConfig& Config();

// One exchange with one address in the configured mode.
int HLP_Comm_ReadWriteToServer(const std::string& address, long port, const char* mchtId, const char* termId,
                               unsigned char* buf, int len);

// The main address, then the spare addresses while attempts fail before
// the request left.
int HLP_CommConectServer(int appType, const char* mchtId, const char* termId, unsigned char* buf, int len);

// Mode 0: plain TCP.
int HLP_TcpReadWrite(const std::string& address, long port, unsigned char* buf, int len, int waitSeconds);

// Mode 3: TLS 1.2 with the built-in CA certificate.
int SSLCommunication(const std::string& address, long port, unsigned char* buf, int len);

// Modes 1 and 2: the outside SSL library.
int HLP_ReadWriteToSrvSsl(const std::string& terminfo, const std::string& sn, const std::string& address, long port,
                          unsigned char* buf, int len);
int HLP_ReadWriteToSrvSslMer(const char* mchtId, const char* termId, const std::string& address, long port,
                             unsigned char* buf, int len);

// C atoi/atol on a text: leading digits (after blanks and a sign) count,
// anything else gives 0.
long AtoL(const std::string& text);

}  // namespace hostlink

#endif  // VEK_HOSTLINK_HOSTLINK_H_
