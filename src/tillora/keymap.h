// Key remapping through key.Ini section KEY: key = a code in decimal,
// value = the code that replaces it ("%" or empty: no remapping).
#ifndef VEK_TILLORA_KEYMAP_H_
#define VEK_TILLORA_KEYMAP_H_

#include <string>

namespace tillora {

// `key_ini` is read afresh on every call. A value that holds no number
// leaves the code as it is.
int MapKey(const std::string& key_ini, int code);

}  // namespace tillora

#endif  // VEK_TILLORA_KEYMAP_H_
