/*
 * Loads the host link library from the folder of the module that holds CommToSrv_Inter and finds
 * its HLP_CommToSrv entry in a HostLink, frames a pad body as a host message, and makes one host
 * call through that entry. ReleaseHostLink sets both HostLink fields back to null, and
 * CommToSrv_Inter calls it first, so a repeated load replaces the old library. CallHost with no
 * loaded entry returns -1 instead of calling.
 */
#include "carvex/host_call.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "build_config.h"
#include "carvex/carvex_log.h"
#include "common/log.h"
#include "hostlink/comm_to_srv.h"
#include "platform/dynlib.h"
#include "platform/files.h"

namespace carvex {

namespace {

// One hexadecimal character as a half byte: for example 'B' gives 11 and a space gives 0, while
// 'g' gives ('g' - '0') & 0x0F, which is 7.
uint8_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (static_cast<unsigned char>(c) < '0') return 0;
  // Other characters keep their distance from '0', as packing always did.
  return static_cast<uint8_t>((c - '0') & 0x0F);
}

}  // namespace

int CommToSrv_Inter(HostLink& link) {
  // Any library loaded earlier is closed first, so the link starts with both fields null even when
  // this load fails.
  ReleaseHostLink(link);
  // The path of the module that holds this function, so the library is found beside the engine
  // whatever the current directory is.
  std::string self = platform::ModulePathOf(reinterpret_cast<const void*>(&CommToSrv_Inter));
  if (self.empty()) {
    CV_LOG(common::kError, "获取当前dll所在的全路径失败");
    return -1;
  }
  std::string path = platform::JoinPath(platform::DirectoryOf(self), VEK_SHLIB_PREFIX "hostlink" VEK_SHLIB_SUFFIX);
  CV_LOG(common::kAlways, "dll所在的全路径=[%s]", path.c_str());
  link.library = platform::OpenLibrary(path);
  if (link.library == nullptr) {
    CV_LOG(common::kError, "[CommToSrv_Inter]加载通讯库失败");
    return -1;
  }
  CV_LOG(common::kAlways, "[CommToSrv_Inter]加载通讯库成功");
  link.comm_to_srv = reinterpret_cast<CommToSrvFn>(platform::FindSymbol(link.library, "HLP_CommToSrv"));
  if (link.comm_to_srv == nullptr) {
    CV_LOG(common::kError, "[CommToSrv_Inter]加载HLP_CommToSrv失败");
    // The link is left with both fields null, so HostLinkLoaded reports false.
    ReleaseHostLink(link);
    return -2;
  }
  CV_LOG(common::kAlways, "[CommToSrv_Inter]加载HLP_CommToSrv成功");
  return 0;
}

void ReleaseHostLink(HostLink& link) {
  platform::CloseLibrary(link.library);
  link.library = nullptr;
  link.comm_to_srv = nullptr;
}

bool HostLinkLoaded(const HostLink& link) { return link.comm_to_srv != nullptr; }

void AscToBcd(const char* hex, int hex_len, uint8_t* out) {
  // Each pair of characters fills one byte. With an odd count the last byte takes 0 as its low
  // half: "ABC" gives 0xAB 0xC0, so `out` needs (hex_len + 1) / 2 bytes.
  for (int i = 0; i < hex_len; i += 2) {
    uint8_t high = HexValue(hex[i]);
    uint8_t low = i + 1 < hex_len ? HexValue(hex[i + 1]) : 0;
    out[i / 2] = static_cast<uint8_t>((high << 4) | low);
  }
}

int BuildHostMessage(const uint8_t* body, int body_len, const char* tpdu, uint8_t* buf) {
  std::memset(buf, 0, kHostBufferSize);
  // The two length bytes must also fit, so the largest body is 4094 bytes.
  if (body_len < 0 || body_len > kHostBufferSize - 2) return -1;
  // Big-endian length: a body of 300 bytes gives 0x01 0x2C.
  buf[0] = static_cast<uint8_t>((body_len >> 8) & 0xFF);
  buf[1] = static_cast<uint8_t>(body_len & 0xFF);
  std::memcpy(buf + 2, body, static_cast<size_t>(body_len));
  // The first five bytes of the message are the TPDU.
  bool keep = std::strncmp(tpdu, "0000000000", 10) == 0 || (body_len >= 5 && std::memcmp(buf + 2, "     ", 5) == 0);
  if (!keep) {
    // A short TPDU is padded on the right with '0' to ten characters: "60000" becomes "6000000000"
    // and is packed into 60 00 00 00 00 over the body's first five bytes.
    char digits[10];
    std::memset(digits, '0', sizeof digits);
    size_t n = strnlen(tpdu, 10);
    std::memcpy(digits, tpdu, n);
    AscToBcd(digits, 10, buf + 2);
  }
  // The returned length counts the two length bytes as well as the body.
  return body_len + 2;
}

int CallHost(const HostLink& link, uint8_t pack_type, const char* mcht_id, const char* term_id, uint8_t* buf, int len) {
  CV_LOG(common::kAlways,
         "send,gsTermgsFilein.PACK_TYPE=[%02x],gsTerminf.smchtid=[%.15s],gsTerminf.stermid=[%.8s],vekbuf=[%d],len=[%d]",
         pack_type, mcht_id, term_id, static_cast<int>(reinterpret_cast<uintptr_t>(buf) & 0x7FFFFFFF), len);
  int r = link.comm_to_srv != nullptr ? link.comm_to_srv(pack_type, mcht_id, term_id, buf, len) : -1;
  CV_LOG(common::kAlways, "VEK_CommToSrv,dataLen=[%d]", r);
  // hostlink never hands back more than the buffer; a claim beyond it is
  // treated as a failed link rather than trusted.
  if (r > kHostBufferSize) return -1;
  return r;
}

}  // namespace carvex
