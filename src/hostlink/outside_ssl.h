// What hostlink expects of the outside SSL library of modes 1 and 2. Its
// exports use the C calling convention (the connect call takes four texts
// in mode 1 and six in mode 2, so the caller must clean the stack).
#ifndef VEK_HOSTLINK_OUTSIDE_SSL_H_
#define VEK_HOSTLINK_OUTSIDE_SSL_H_

extern "C" {
// Mode 1: terminal information, serial number, "address:port", certificate path.
typedef int (*VekSslConnect4)(const char*, const char*, const char*, const char*);
// Mode 2: terminal information, serial number, merchant number, terminal
// number, "address:port", certificate path.
typedef int (*VekSslConnect6)(const char*, const char*, const char*, const char*, const char*, const char*);
// 0 when the whole frame was sent.
typedef int (*VekSslSend)(const unsigned char* frame, int length);
// 0 when exactly `count` bytes were placed in `buffer`.
typedef int (*VekSslRecv)(unsigned char* buffer, int count);
// Result ignored.
typedef int (*VekSslDisconnect)(void);
}

namespace hostlink {
// Connect result that means invalid arguments.
inline constexpr int kOutsideInvalidArguments = -1006;
}  // namespace hostlink

#endif  // VEK_HOSTLINK_OUTSIDE_SSL_H_
