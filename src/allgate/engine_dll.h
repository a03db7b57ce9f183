// The engine library, loaded from allgate's folder for one call and
// released at its end.
#ifndef VEK_ALLGATE_ENGINE_DLL_H_
#define VEK_ALLGATE_ENGINE_DLL_H_

#include <string>

#include "carvex/bankpos.h"

namespace allgate {

// The engine as one call loaded it.
struct EngineDll {
  void* library = nullptr;
  BankPosFn entry = nullptr;
};

// Loads the engine from `dir` into `engine` and resolves vek_bankpos. 0,
// -1 when the library cannot be loaded, -2 when the entry is missing (the
// library is released again).
int LoadEngineDll(const std::string& dir, EngineDll* engine);

// Releases the engine. False (logged) when none was loaded.
bool UnloadEngineDll(EngineDll* engine);

}  // namespace allgate

#endif  // VEK_ALLGATE_ENGINE_DLL_H_
