// hostsim: an acquirer host for tests and for integrators without one.
//
// One thread, one poll loop over the listening socket and every open
// connection. Each connection is a small state machine that runs its script
// line; every complete request frame is logged the moment it arrives,
// whatever the connection is doing.
#include "console.h"
#include "listener.h"
#include "options.h"
#include "out_file.h"
#include "start.h"
#include "tls.h"

namespace hostsim {
namespace {

int Run(const Options& opt, const simcommon::Console& console) {
  CtxPtr ctx(nullptr, &SSL_CTX_free);
  if (opt.tls) {
    ctx = MakeTlsContext(opt, console);
    if (!ctx) return 1;
  }
  simcommon::OutFile log;
  if (!opt.log_file.empty() && !log.Open(opt.log_file, "ab", "log ", console)) return 1;
  Env env{opt, console, log};
  return Serve(env, ctx.get());
}

}  // namespace
}  // namespace hostsim

int main(int argc, char** argv) { return simcommon::Main(argc, argv, "hostsim", hostsim::ParseOptions, hostsim::Run); }
