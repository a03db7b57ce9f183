// allgate's only export.
#include <atomic>

#include "allgate/allgate.h"
#include "allgate/allinone.h"
#include "platform/dynlib.h"

namespace {

// Set while an AllinOne call runs in the process. The call changes the
// process's current directory and drives the one PIN pad, and the engine
// dispatches the caller's window messages mid-call: a second call, from
// another thread or re-entered from a window procedure, is answered at
// once and never waits.
std::atomic_flag g_call_running;

}  // namespace

extern "C" VEK_EXPORT int VEK_CALL AllinOne(const char* request, char* response) {
  if (g_call_running.test_and_set(std::memory_order_acquire)) {
    allgate::AnswerCallRunning(request, response);
    return 0;
  }
  struct Running {
    ~Running() { g_call_running.clear(std::memory_order_release); }
  } running;
  // Nothing may escape into the till: an exception would end its process,
  // and with it the record of a payment that may have been made.
  try {
    allgate::RunAllinOne(platform::ModulePathOf(reinterpret_cast<const void*>(&AllinOne)), request, response);
  } catch (...) {
    allgate::AnswerFault(request, response);
  }
  return 0;
}
