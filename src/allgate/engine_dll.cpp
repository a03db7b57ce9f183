#include "allgate/engine_dll.h"

#include "allgate/allgate_log.h"
#include "build_config.h"
#include "platform/dynlib.h"
#include "platform/files.h"

namespace allgate {

namespace {

const char kEngineFile[] = VEK_SHLIB_PREFIX "carvex" VEK_SHLIB_SUFFIX;

void* VEK_carvex_Dll = nullptr;
BankPosFn g_bankpos = nullptr;

}  // namespace

int LoadEngineDll(const std::string& dir) {
  const std::string path = platform::JoinPath(dir, kEngineFile);
  AG_LOG(common::kDebug, "dll路径=[%s]", path.c_str());
  VEK_carvex_Dll = platform::OpenLibrary(path);
  if (VEK_carvex_Dll == nullptr) {
    AG_LOG(common::kError, "加载dll失败=[%d]", platform::LastLibraryError());
    return -1;
  }
  AG_LOG(common::kDebug, "load carvex.dll ok");
  g_bankpos = reinterpret_cast<BankPosFn>(platform::FindSymbol(VEK_carvex_Dll, "vek_bankpos"));
  if (g_bankpos == nullptr) {
    AG_LOG(common::kError, "加载vek_bankpos失败=[%d]", platform::LastLibraryError());
    platform::CloseLibrary(VEK_carvex_Dll);
    VEK_carvex_Dll = nullptr;
    return -2;
  }
  AG_LOG(common::kDebug, "加载 %s 成功", kEngineFile);
  return 0;
}

BankPosFn EngineEntry() { return g_bankpos; }

bool UnloadEngineDll() {
  g_bankpos = nullptr;
  if (VEK_carvex_Dll == nullptr) {
    AG_LOG(common::kError, "VEK_carvex_Dll句柄为空");
    return false;
  }
  platform::CloseLibrary(VEK_carvex_Dll);
  VEK_carvex_Dll = nullptr;
  return true;
}

}  // namespace allgate
