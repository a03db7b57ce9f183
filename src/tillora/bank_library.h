// The outside bank library as the core calls it. The program passes the
// tillface it links against (tillface_bank.h); tests pass their own.
#ifndef VEK_TILLORA_BANK_LIBRARY_H_
#define VEK_TILLORA_BANK_LIBRARY_H_

namespace tillora {

class BankLibrary {
 public:
  virtual ~BankLibrary() = default;
  // `dir`: the program's folder; `block`: a 1025-byte TransBlock.
  virtual int Banktrans(const char* dir, unsigned char* block) = 0;
  // `request`: a 110-byte BankRequest; `response`: 172 bytes.
  virtual int Bankall(const char* request, char* response) = 0;
};

}  // namespace tillora

#endif  // VEK_TILLORA_BANK_LIBRARY_H_
