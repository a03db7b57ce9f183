/*
 * Passes both BankLibrary calls straight to tillface's banktrans and bankall, returning their
 * results unchanged.
 */
#include "tillora/tillface_bank.h"

#include "tillface/tillface.h"

namespace tillora {

int TillfaceBank::Banktrans(const char* dir, unsigned char* block) { return banktrans(dir, block); }

int TillfaceBank::Bankall(const char* request, char* response) { return bankall(request, response); }

}  // namespace tillora
