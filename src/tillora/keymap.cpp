/*
 * Looks up a key code in the KEY section of a key file and returns its mapped code. The code is
 * returned unchanged when there is no entry, when the value is blank or "%", or when it holds no
 * number.
 */
#include "tillora/keymap.h"

#include "common/ini.h"
#include "tillora/settings.h"

namespace tillora {

int MapKey(const std::string& key_ini, int code) {
  char value[common::kCfgValueMax + 1] = {};
  std::string key = std::to_string(code);
  if (common::HLP_GetCfgItem(key_ini.c_str(), "KEY", key.c_str(), value) != common::kCfgOk) return code;
  std::string v = value;
  size_t b = v.find_first_not_of(' ');
  if (b == std::string::npos) return code;
  v = v.substr(b, v.find_last_not_of(' ') - b + 1);
  if (v == "%") return code;
  int mapped;
  return ParseSettingInt(v, &mapped) ? mapped : code;
}

}  // namespace tillora
