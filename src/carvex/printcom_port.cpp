/*
 * Prints a slip file by one of four routes that rdx_print_mode picks: not at all, through the
 * external print tool under a time bound, or straight to a parallel or serial port through the
 * portprint stream printers. PosInt reads port numbers and pauses from pos.ini on every call, so a
 * change to the file takes effect at the next print. Vek_PrintReceipt removes the file only after
 * a zero result, so any failure leaves it for a reprint.
 */
#include "carvex/printcom_port.h"

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "common/ini.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "portprint/portprint.h"

namespace carvex {

namespace {

// Pause of serial printing at a PAUSE line.
constexpr int kSerialPauseMs = 5000;

// The print tool's wait: see PrintToolBoundMs.
constexpr int64_t kToolBaseMs = 60000;
// Together with kToolBaseMs these limit the tool's wait to at most 60000 + 3 * 60 * 1000 = 240000
// ms.
constexpr int kToolPauseMaxS = 60;
constexpr int kToolDefaultPauseS = 5;

// An integer key of pos.ini; `fallback` (and the miss logged) when missing.
int PosInt(const char* key, int fallback) {
  char value[common::kCfgValueMax + 1];
  if (common::HLP_GetCfgItem(kPosIni, kPosSection, key, value) != common::kCfgOk) {
    CV_LOG(common::kError, "No Found %s", key);
    return fallback;
  }
  return common::LeadingInt(value);
}

void Remove(const char* file) {
  if (file != nullptr && *file != '\0') platform::RemoveFile(file);
}

}  // namespace

int Vek_PrintReceipt(const char* file, int print_mode, int rdx_print_mode, int64_t tool_bound_ms) {
  const char* name = file != nullptr ? file : "";
  CV_LOG(common::kDebug, "begin Vek_PrintReceipt");
  CV_LOG(common::kDebug, "PrintFileName=[%s],printMode=[%d],rdxPrintMode=[%d]", name, print_mode, rdx_print_mode);
  // Returns before any printing or removal, so the file stays where it is.
  if (print_mode != 1) {
    CV_LOG(common::kError, "rdx不处理打印签购单");
    return 1;
  }
  int result;
  switch (rdx_print_mode) {
    case 0:
      CV_LOG(common::kAlways, "rdx不打印签购单");
      result = 0;
      break;
    case 1:
      CV_LOG(common::kDebug, "调用print.exe打印");
      // The sentinel means the bound comes from pos.ini; with giPauseTime at 5 that is 60000 +
      // 15000 = 75000 ms.
      if (tool_bound_ms == kPrintToolBoundFromConfig) tool_bound_ms = PrintToolBoundMs();
      result = RunProgramAndWait(portprint::PrintToolPath().c_str(), tool_bound_ms);
      break;
    case 2:
      CV_LOG(common::kAlways, "并口打印");
      result = PrintViaParallel(file);
      break;
    case 3:
      CV_LOG(common::kAlways, "串口打印");
      result = PrintViaSerial(file);
      break;
    // Returns before the removal step, so the file is kept for an unknown mode.
    default: return -1;
  }
  // A slip that did not reach the printer stays for a reprint.
  if (result != 0) {
    CV_LOG(common::kError, "签购单打印失败,iRet=[%d],保留[%s]以便重打", result, name);
    return result;
  }
  // Mode 0 also reaches this point with result 0, so a slip that was deliberately not printed is
  // deleted too.
  Remove(file);
  return result;
}

int PrintViaSerial(const char* file) {
  std::FILE* in = portprint::OpenPrintFile(file, false);
  if (in == nullptr) return -1;
  const int port = PosInt("giPrintPort", 2);
  // The stream printer runs this callback at each PAUSE line, and it always sleeps a fixed 5 s.
  const int result = portprint::PrintSerialStream(in, port, [] { platform::CurrentClock()->SleepMs(kSerialPauseMs); });
  std::fclose(in);
  return result;
}

int PrintViaParallel(const char* file) {
  // Read before the file is opened; a negative value gives no pause at all.
  const int pause_ms = PosInt("giSleepSec", 0);
  std::FILE* in = portprint::OpenPrintFile(file, true);
  if (in == nullptr) return -1;
  const int port = PosInt("giPrintPort", 1);
  const int result = portprint::PrintParallelStream(in, port, portprint::kEngineParallel, [pause_ms] {
    platform::CurrentClock()->SleepMs(pause_ms > 0 ? pause_ms : 0);
  });
  std::fclose(in);
  if (result != 0) return result;
  Remove(file);
  return 0;
}

int64_t PrintToolBoundMs() {
  int pause_s = PosInt("giPauseTime", kToolDefaultPauseS);
  // Clamped to 0..60: a value of 90 gives 240000 ms, and a value of -3 gives 60000 ms.
  if (pause_s < 0) pause_s = 0;
  if (pause_s > kToolPauseMaxS) pause_s = kToolPauseMaxS;
  return kToolBaseMs + 3 * static_cast<int64_t>(pause_s) * 1000;
}

int RunProgramAndWait(const char* path, int64_t timeout_ms) {
  // Ending the process, or a message box, here would hold or lose the
  // result of an approved payment in the till: log and report the failure.
  const char* name = path != nullptr ? path : "";
  int code = 0;
  switch (platform::RunAndWait(name, timeout_ms, &code)) {
    case platform::RunEnd::kNotStarted: CV_LOG(common::kError, "打印程序[%s]无法启动", name); return -1;
    case platform::RunEnd::kTimedOut:
      // The %d needs an int, so only the logged number is capped at INT_MAX; the wait itself used
      // the full 64-bit bound.
      CV_LOG(common::kError, "打印程序[%s]%d毫秒未结束,已终止", name,
             static_cast<int>(timeout_ms < INT_MAX ? timeout_ms : INT_MAX));
      return -1;
    case platform::RunEnd::kExited: break;
  }
  // Only a normal exit gets here, and any nonzero exit code counts as a failed print.
  if (code != 0) {
    CV_LOG(common::kError, "打印程序[%s]打印失败,退出码=[%d]", name, code);
    return -1;
  }
  return 0;
}

}  // namespace carvex
