// The outside SSL library of the hostlink fuzz target: every result comes
// from the script the target hands over.
#include <cstring>
#include <stdexcept>

#include "outside_ssl_double.h"
#include "platform/export.h"

namespace {

OutsideScript* g_script = nullptr;

// Once the script has run out every call fails with its plain code: a
// throw at each of the many connects of a long spare pool made unwinding
// the larger part of a run. Throws still come from the script's bytes.
uint8_t NextByte() {
  if (g_script == nullptr || g_script->pos >= g_script->size) return 2;
  return g_script->data[g_script->pos++];
}

// 0 ok; -1006 invalid arguments; another code; or an exception.
int Result(uint8_t b, int other) {
  switch (b & 3) {
    case 0: return 0;
    case 1: return -1006;
    case 2: return other;
    default: throw std::runtime_error("fuzz");
  }
}

}  // namespace

extern "C" {

VEK_EXPORT void vek_fuzz_ssl_script(OutsideScript* script) { g_script = script; }

// Built twice: with the four texts of mode 1 and with the six of mode 2.
#if VEK_FUZZ_SSL_CONNECT_ARGS == 4
VEK_EXPORT int vek_ssl_connect(const char*, const char*, const char* conn, const char*) {
#else
VEK_EXPORT int vek_ssl_connect(const char*, const char*, const char*, const char*, const char* conn, const char*) {
#endif
  g_script->calls.push_back(std::string("C") + conn);
  return Result(NextByte(), -7);
}

// "s" until the send has succeeded: a send that fails or throws may have
// put the request on the wire all the same.
VEK_EXPORT int vek_ssl_send(const unsigned char* frame, int length) {
  g_script->calls.push_back("s");
  const int r = Result(NextByte(), -3);
  if (r == 0) {
    g_script->calls.back() = "S";
    g_script->frames_sent.emplace_back(frame, frame + length);
  }
  return r;
}

VEK_EXPORT int vek_ssl_recv(unsigned char* buffer, int count) {
  const int r = Result(NextByte(), -4);
  if (r != 0) return r;
  // The bytes that are left, then zeros; every byte of `count` is written.
  if (count <= 0) return 0;
  const size_t want = static_cast<size_t>(count);
  const size_t left = g_script->size - g_script->pos;
  const size_t take = left < want ? left : want;
  if (take > 0) std::memcpy(buffer, g_script->data + g_script->pos, take);
  std::memset(buffer + take, 0, want - take);
  g_script->pos += take;
  g_script->reply.insert(g_script->reply.end(), buffer, buffer + want);
  return 0;
}

VEK_EXPORT int vek_ssl_disconnect(void) { return 0; }
}
