// Whatever a host sends, the reply readers stay inside the caller's
// 4096-byte buffer and end within their call limits.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "hostlink/hostlink_log.h"
#include "common/log.h"
#include "hostlink/reply_reader.h"

namespace {

// Bytes arrive in pieces whose sizes the input chooses.
class FuzzSource : public hostlink::ByteSource, public hostlink::ChunkSource {
 public:
  explicit FuzzSource(FuzzedDataProvider& in) : in_(in) {}
  int WaitReadable(int) override { return in_.ConsumeIntegralInRange<int>(-1, 1); }
  int Receive(void* data, int n) override { return Read(data, n); }
  int Read(void* data, int n) override {
    if (++calls_ > 1000) std::abort();  // the readers must bound their calls
    if (in_.remaining_bytes() == 0) return in_.ConsumeBool() ? 0 : -1;
    int want = in_.ConsumeIntegralInRange<int>(0, n);
    std::vector<unsigned char> bytes = in_.ConsumeBytes<unsigned char>(static_cast<size_t>(want));
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.empty() ? 0 : static_cast<int>(bytes.size());
  }

 private:
  FuzzedDataProvider& in_;
  int calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool configured = [] {
    common::LibraryLog().set_config(hostlink::kLogConfig);
    common::LibraryLog().set_folder(".");
    return true;
  }();
  (void)configured;
  FuzzedDataProvider in(data, size);
  // Buffers exactly the size the callers have, so ASan sees any overrun.
  std::vector<unsigned char> buf(4096);
  FuzzSource source(in);
  if (in.ConsumeBool()) {
    int total = 0;
    int r = hostlink::HLP_TcpRecvFrame(source, buf.data(), &total);
    if (r == 0 && (total < 4 || total > 9999)) std::abort();
  } else {
    int n = hostlink::GatherReply(source, buf.data());
    if (n < 0 || n > 4096 * 2) std::abort();
  }
  return 0;
}
