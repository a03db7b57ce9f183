// The tillface library that the program links against, as a BankLibrary.
#ifndef VEK_TILLORA_TILLFACE_BANK_H_
#define VEK_TILLORA_TILLFACE_BANK_H_

#include "tillora/bank_library.h"

namespace tillora {

class TillfaceBank : public BankLibrary {
 public:
  int Banktrans(const char* dir, unsigned char* block) override;
  int Bankall(const char* request, char* response) override;
};

}  // namespace tillora

#endif  // VEK_TILLORA_TILLFACE_BANK_H_
