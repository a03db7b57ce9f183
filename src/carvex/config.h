// The engine's terminal configuration (pos.ini, section TERMINF), read
// afresh at every call into the call's state, and the look-up tables transtype.ini, rsp.ini and
// cardbank.ini. Every file is opened by its bare name, that is in the
// current directory.
#ifndef VEK_CARVEX_CONFIG_H_
#define VEK_CARVEX_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/pos_ini.h"
#include "records/trans_record.h"
#include "common/ini.h"

namespace carvex {

using records::kPosIni;
using records::kPosSection;

struct TerminalConfig {
  int32_t PIN_COM;          // COMn of the PIN pad
  int32_t PIN_BAND;         // 1: 115200 baud, otherwise 9600
  int32_t PIN_XOR;          // parity code of the pad's port
  char MCHT_NAME[512 + 1];  // may be replaced by the pad's 998 answer
  char MCHT_E_NAME[512 + 1];
  char smchtid[15 + 1];     // MCHT_ID
  char stermid[8 + 1];      // TERM_ID
  char TPDU[10 + 1];        // ten hex digits put into every host message
  unsigned char PACK_TYPE;  // message type byte of every pad frame
  int32_t printMode;        // 1 port printer, 2 the pad, else none
  int32_t rdxPrintMode;
  int32_t COMM_TIMEOUT_FIRST;  // seconds for the pad's first frame
  int32_t COMM_TIMEOUT_OTHER;  // seconds for every later frame
  int32_t PrintReportType;     // 0 pad (994), 1 template, 2 none, 3 host reply
  int32_t HintBox;             // 1: the hint window is visible
};

// The slip file path (key giCARDPRT).
inline constexpr size_t kSlipPathMax = 99;
using SlipPath = char[kSlipPathMax + 1];

// The PACK_TYPE byte of its text, read as hex although written in decimal
// digits: when the second character is a digit the byte is 16 * first +
// second ("21" gives 0x21), otherwise the first character alone ("4" gives
// 4, "1A" gives 1); each character counts minus '0', modulo 256.
unsigned char PackTypeByte(std::string_view text);

// Sets the engine's log to its line format and to the thresholds LOG_LEVEL
// and DLOG_LEVEL of pos.ini (3 when missing). Runs before anything else is
// logged in a call.
void ReadLogLevels();

// Fills `config` and `slip_path` from pos.ini, both cleared first. 0, or the
// first missing required key: -1 PrintReportType, -2 PIN_COM, -3 PIN_BAND,
// -4 PIN_XOR or TERM_ID, -5 MCHT_ID (the keys after it are not read).
int InitCfg(TerminalConfig& config, SlipPath& slip_path);

// Writes `key` = `value` into pos.ini's TERMINF. The result of
// HLP_SetCfgItem; a write that fails is logged at ERROR with the key.
int WritePosItem(const char* key, const char* value);

// Sets record->trans_name to the transtype.ini name of record->tratype,
// trimmed and cut to 60 bytes. 0, or -1 when the code has no entry (the
// record is then unchanged).
int GetTransName(records::TransRecord* record);

// The rsp.ini text of a response code, cut to 40 bytes; "其它错误" when the
// code has no entry.
void GetRspText(std::string_view resp_code, char (&text)[40 + 1]);

// The cardbank.ini name of a four-character bank code, cut or padded with
// spaces to 8 bytes; without an entry the stored bank code itself (stopping
// at a NUL), cut or padded the same way.
void GetBankName(std::string_view code, std::string_view stored_code, char (&name)[8 + 1]);
// The same on a cardbank.ini read once for several look-ups.
void GetBankName(const common::CfgSnapshot& cardbank, std::string_view code, std::string_view stored_code,
                 char (&name)[8 + 1]);
inline constexpr const char* kCardBankIni = "cardbank.ini";

}  // namespace carvex

#endif  // VEK_CARVEX_CONFIG_H_
