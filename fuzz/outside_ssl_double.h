// The outside SSL library as the hostlink fuzz target plays it: the
// target hands the library a script through vek_fuzz_ssl_script and reads
// back what the library was asked.
#ifndef VEK_FUZZ_OUTSIDE_SSL_DOUBLE_H_
#define VEK_FUZZ_OUTSIDE_SSL_DOUBLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OutsideScript {
  // Results and reply bytes, taken from the front as the calls come.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  // What was asked, in order: "C<address:port>" for a connect, "S" for a
  // send that succeeded, "s" for one that failed.
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> frames_sent;
  std::vector<uint8_t> reply;  // the bytes the last receives delivered
};

extern "C" typedef void (*VekFuzzSslScript)(OutsideScript*);

#endif  // VEK_FUZZ_OUTSIDE_SSL_DOUBLE_H_
