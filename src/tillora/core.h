// The state and operations behind App. Parts of it are reachable for the
// tests and the headless driver.
#ifndef VEK_TILLORA_CORE_H_
#define VEK_TILLORA_CORE_H_

#include <string>

#include "tillora/bank_library.h"
#include "tillora/screen.h"
#include "tillora/settings.h"

namespace tillora {

class Core {
 public:
  Core(Screen* screen, BankLibrary* bank, const std::string& program_dir);

  Screen* screen;
  BankLibrary* bank;
  std::string program_dir;
  Settings settings;
};

}  // namespace tillora

#endif  // VEK_TILLORA_CORE_H_
