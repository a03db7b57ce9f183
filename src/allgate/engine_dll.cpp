/*
 * Loads the carvex library from a given folder into an EngineDll, resolves its vek_bankpos entry,
 * and releases the library again. A failed load leaves the library handle null, so
 * UnloadEngineDll, run at a call's end, can tell whether anything must be closed.
 */
#include "allgate/engine_dll.h"

#include "allgate/allgate_log.h"
#include "build_config.h"
#include "platform/dynlib.h"
#include "platform/files.h"

namespace allgate {

namespace {

// The prefix and suffix come from the build, which gives each platform its usual library file
// name.
const char kEngineFile[] = VEK_SHLIB_PREFIX "carvex" VEK_SHLIB_SUFFIX;

}  // namespace

int LoadEngineDll(const std::string& dir, EngineDll* engine) {
  const std::string path = platform::JoinPath(dir, kEngineFile);
  AG_LOG(common::kDebug, "dll路径=[%s]", path.c_str());
  engine->library = platform::OpenLibrary(path);
  if (engine->library == nullptr) {
    AG_LOG(common::kError, "加载dll失败=[%d]", platform::LastLibraryError());
    return -1;
  }
  AG_LOG(common::kDebug, "load carvex.dll ok");
  engine->entry = reinterpret_cast<BankPosFn>(platform::FindSymbol(engine->library, "vek_bankpos"));
  if (engine->entry == nullptr) {
    AG_LOG(common::kError, "加载vek_bankpos失败=[%d]", platform::LastLibraryError());
    // Closed here so that a -2 leaves no library open.
    platform::CloseLibrary(engine->library);
    engine->library = nullptr;
    return -2;
  }
  AG_LOG(common::kDebug, "加载 %s 成功", kEngineFile);
  return 0;
}

bool UnloadEngineDll(EngineDll* engine) {
  engine->entry = nullptr;
  if (engine->library == nullptr) {
    AG_LOG(common::kError, "VEK_carvex_Dll句柄为空");
    return false;
  }
  platform::CloseLibrary(engine->library);
  engine->library = nullptr;
  return true;
}

}  // namespace allgate
