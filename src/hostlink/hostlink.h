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

// What comm.ini says for one application type, read anew at every call and
// handed down to each step of it.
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

// The call's configuration from comm.ini in `dir` (the library's folder):
// 0, or -1 when `dir` is empty. Also sets the log levels (~TEMP).
int HLP_COMM_LoadMainCfg(int appType, const std::string& dir, HostLinkConfig* config);

// The main address, then the spare addresses while attempts fail before
// the request left (spares.cpp).
int HLP_CommConectServer(const HostLinkConfig& config, const char* mchtId, const char* termId, unsigned char* buf,
                         int len);

// One exchange with one address in the configured mode (exchange.cpp).
int HLP_Comm_ReadWriteToServer(const HostLinkConfig& config, const std::string& address, long port, const char* mchtId,
                               const char* termId, unsigned char* buf, int len);

// Mode 0: plain TCP.
int HLP_TcpReadWrite(const std::string& address, long port, unsigned char* buf, int len, int waitSeconds);

// Mode 3: TLS 1.2 with the built-in CA certificate; the reply waits at most
// `wait_seconds`.
int SSLCommunication(const std::string& address, long port, unsigned char* buf, int len, int wait_seconds);

// Modes 1 and 2: the outside SSL library of `config`, with its terminal
// information, serial number and certificate.
int HLP_ReadWriteToSrvSsl(const HostLinkConfig& config, const std::string& address, long port, unsigned char* buf,
                          int len);
int HLP_ReadWriteToSrvSslMer(const HostLinkConfig& config, const char* mchtId, const char* termId,
                             const std::string& address, long port, unsigned char* buf, int len);

// C atoi/atol on a text: leading digits (after blanks and a sign) count,
// anything else gives 0.
long AtoL(const std::string& text);

}  // namespace hostlink

#endif  // VEK_HOSTLINK_HOSTLINK_H_
