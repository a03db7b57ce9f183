// pos.ini, the terminal's settings: the file, its section and the keys that
// more than one piece reads or writes. The engine marks a needed sign-on
// here and the integration front and the cashier program read the mark.
#ifndef VEK_RECORDS_POS_INI_H_
#define VEK_RECORDS_POS_INI_H_

namespace records {

inline constexpr const char* kPosIni = "pos.ini";
inline constexpr const char* kPosSection = "TERMINF";

inline constexpr const char* kLoginDate = "LoginDate";     // YYYYMMDD of the last sign-on
inline constexpr const char* kSignOnState = "gbIssignon";  // kSignedOn or kSignOnNeeded
inline constexpr const char* kSettleDate = "SettleDate";   // YYYYMMDD of the last settlement
inline constexpr const char* kPadPort = "PIN_COM";         // the PIN pad's COM number
inline constexpr const char* kOperator = "gsaOper";        // the cashier program's operator

inline constexpr const char* kSignedOn = "1";
inline constexpr const char* kSignOnNeeded = "2";
// A date that is missing or must not count: never equal to a real one.
inline constexpr const char* kNoDate = "A0A0A0A0";

}  // namespace records

#endif  // VEK_RECORDS_POS_INI_H_
