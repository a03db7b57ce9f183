// The program's settings from pos.ini section TERMINF.
#ifndef VEK_TILLORA_SETTINGS_H_
#define VEK_TILLORA_SETTINGS_H_

#include <string>

namespace tillora {

struct Settings {
  int close_mode = 1;          // giCloseMode: 1 close, 2 hide, 3 close on Esc only
  int run_mode = 1;            // giRunMode: 1 cashier, 2 file interface
  int run_mode2 = 1;           // giRunMode2
  bool signed_on = true;       // gbIssignon is "1"
  bool can_refund = false;     // CANREF is "1"
  std::string oper = "001";    // gsaOper
  bool set_focus_back = true;  // giSetCurrentWindowFocus is "1"
  int left_margin_mm = 5;      // giLeftMargin
  int report_length_mm = 188;  // giReportLength
  int font_size = 10;          // giFontSize
  int pause_seconds = 3;       // giPauseTime
  int print_mode = 1;          // rdxPrintMode
  int focus_seconds = 5;       // giFOCUS
  int no_focus = 0;            // giNOFOCUS
  int close_key = 0;           // CLOSEKEY
};

// Reads the settings from `pos_ini`. Missing keys, and values that hold no
// number where a number is wanted, take the defaults above. Integers may
// be written in decimal or as 0x hexadecimal.
Settings ReadSettings(const std::string& pos_ini);

// The integer of a setting's text: decimal with an optional sign, or 0x
// hexadecimal, spaces around ignored; false when it holds no such number
// (or one outside the 32-bit range).
bool ParseSettingInt(const std::string& text, int* value);

// Value of `key` in pos.ini section TERMINF; `fallback` when missing.
std::string ReadTermInf(const std::string& pos_ini, const char* key, const char* fallback);

}  // namespace tillora

#endif  // VEK_TILLORA_SETTINGS_H_
